// Text into HTML: everything a user or a bot chose goes through Escape before it reaches a
// page, so no name, reason or printed line can add markup, and no byte of it can reach the
// reader's terminal or browser as a control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace VK::Ladder::Web {

// For element text and double-quoted attribute values: & < > " ' as entities, bytes that are
// not UTF-8 as U+FFFD, control bytes (an ANSI escape, say) shown as \xNN. Tabs and line
// feeds stay.
std::string Escape(std::string_view text);

// A path segment or query value, percent-encoded (names are plain already; this is for
// anything else).
std::string UrlEncode(std::string_view text);

// A time as "2024-05-01 14:03 UTC".
std::string FormatTime(double seconds);
// A number with `digits` after the point; "–" for NaN or infinities.
std::string FormatNumber(double value, int digits = 1);
// "+12.3", "-4.0".
std::string FormatSigned(double value, int digits = 1);

// A field of CSV (RFC 4180): quoted when it holds a comma, quote or line break; text that a
// spreadsheet would take for a formula (= + - @ first) gets a leading apostrophe.
std::string CsvText(std::string_view text);

}  // namespace VK::Ladder::Web

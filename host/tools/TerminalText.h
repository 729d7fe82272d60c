// Bot-chosen text (names, talk) on the host's standard error: control bytes shown as \xNN,
// as varnok-replay play shows them, so no bot can move the cursor, retitle the terminal
// or hide a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace VK::Tools {

// With keepLines, line feeds stay as they are (text of several lines, such as a bot's output).
inline std::string TerminalText(std::string_view text, bool keepLines = false) {
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte != 0x7F) || byte == '\t' || (keepLines && byte == '\n')) {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
    }
    return shown;
}

// The same into a text field of `size` bytes, its terminating zero included; what does not
// fit is left out, never half of an escape.
inline void TerminalTextInto(std::string_view text, char* field, size_t size) {
    if (size == 0) return;
    std::string shown = TerminalText(text);
    if (shown.size() > size - 1) {
        size_t cut = size - 1;
        const size_t escape = shown.rfind("\\x", cut);
        if (escape != std::string::npos && escape + 4 > cut) cut = escape;
        shown.resize(cut);
    }
    shown.copy(field, shown.size());
    field[shown.size()] = '\0';
}

}  // namespace VK::Tools

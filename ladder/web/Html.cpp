/*
 * Turns arbitrary text into HTML text, URL segments and CSV fields, and formats times and numbers
 * for the pages. Escape walks the text: the five markup characters become entities, control bytes
 * become \xNN, and every other position goes to Utf8Length, which either vouches for a whole
 * sequence, copied as is, or rejects its lead byte, which becomes U+FFFD before the walk moves one
 * byte on.
 */
#include "Html.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace VK::Ladder::Web {

namespace {

// The length of the UTF-8 sequence at text[i] (1 to 4), or 0 when it is not one.
size_t Utf8Length(std::string_view text, size_t i) {
    // The lead byte fixes the length and the top bits of the code point; a sequence cut off by the
    // end of the text, or with a following byte that is not 10xxxxxx, is rejected.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07;
    else return 0;
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // least holds the smallest code point each length may carry: C0 80 decodes to 0, below 0x80,
    // so it is overlong; ED A0 80 decodes to 0xD800, a surrogate.
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            ++i;
            continue;
        case '<':
            out += "&lt;";
            ++i;
            continue;
        case '>':
            out += "&gt;";
            ++i;
            continue;
        case '"':
            out += "&quot;";
            ++i;
            continue;
        case '\'':
            out += "&#39;";
            ++i;
            continue;
        default: break;
        }
        // Carriage return, escape, the other C0 controls and DEL show as text, e.g. a carriage
        // return becomes \x0d; tab and line feed pass through.
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "\\x%02x", byte);
            out += shown;
            ++i;
            continue;
        }
        const size_t length = Utf8Length(text, i);
        // Only the bad lead byte is replaced, so "\xC3(" becomes U+FFFD followed by "(".
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string UrlEncode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The unreserved characters of RFC 3986 stay; every other byte, each byte of a multi-byte
        // character included, becomes %XX in upper case, so a space is %20 and a slash %2F.
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::string FormatTime(double seconds) {
    // Zero, negative and non-finite times print as a dash; fractions of a second are dropped and
    // the time is shown in UTC.
    if (!std::isfinite(seconds) || seconds <= 0) return "–";
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

std::string FormatNumber(double value, int digits) {
    if (!std::isfinite(value)) return "–";
    char text[64];
    // The precision comes from the argument, e.g. 12.345 with 0 digits gives "12".
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string FormatSigned(double value, int digits) {
    if (!std::isfinite(value)) return "–";
    char text[64];
    // The + flag forces a sign, so zero prints as "+0.0".
    std::snprintf(text, sizeof text, "%+.*f", digits, value);
    return text;
}

std::string CsvText(std::string_view text) {
    // A field starting with = + - or @ gets an apostrophe first, e.g. "=SUM(A1)" becomes
    // "'=SUM(A1)".
    const bool formula = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
    std::string field = formula ? "'" : "";
    field.append(text);
    // Quoting is decided after the apostrophe is added, and inner quotes are doubled: a"b becomes
    // "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace VK::Ladder::Web

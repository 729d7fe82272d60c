/*
 * Reads the parts of a request that the API needs and builds its JSON answers. Query and
 * PathSegments both rely on PercentDecode, which refuses malformed escapes and NUL bytes. The
 * header, query and cookie lookups scan in order and return the first match or an empty string, so
 * an absent value and an empty one look the same.
 */
#include "Http.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace VK::Ladder {

std::string SRequest::Header(const std::string& lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return value;
    return "";
}

std::string SRequest::Query(const std::string& wanted) const {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(start, end - start);
        const size_t equals = part.find('=');
        std::string name, value;
        // A part whose name or value fails to decode is skipped. For "a=1&b=x%20y+z", Query("b")
        // gives "x y z", and a part with no '=' has an empty value.
        if (PercentDecode(part.substr(0, equals), name, true) && name == wanted &&
            PercentDecode(equals == std::string::npos ? "" : part.substr(equals + 1), value, true))
            return value;
        start = end + 1;
    }
    return "";
}

std::string SRequest::Cookie(const std::string& wanted) const {
    const std::string cookies = Header("cookie");
    size_t start = 0;
    while (start < cookies.size()) {
        size_t end = cookies.find(';', start);
        if (end == std::string::npos) end = cookies.size();
        std::string part = cookies.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        const size_t equals = part.find('=');
        // Values come back as sent, without percent-decoding, and a part without '=' is skipped.
        if (equals != std::string::npos && part.substr(0, equals) == wanted) return part.substr(equals + 1);
        start = end + 1;
    }
    return "";
}

SResponse ErrorResponse(int status, const std::string& reason) {
    SResponse response;
    response.status = status;
    // Newlines become spaces so the reason stays on one line, and the replace handler turns
    // invalid UTF-8 into U+FFFD instead of making dump throw.
    std::string line = reason;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    response.body =
        nlohmann::json{{"error", line}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return response;
}

SResponse JsonResponse(int status, const std::string& json) {
    SResponse response;
    response.status = status;
    response.body = json + "\n";
    return response;
}

bool PercentDecode(const std::string& text, std::string& decoded, bool plusIsSpace) {
    decoded.clear();
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // An escape needs two characters after '%': "%4" fails and "%41" gives 'A'. On
            // failure, decoded keeps whatever was decoded so far.
            if (i + 2 >= text.size()) return false;
            const int high = hex(text[i + 1]), low = hex(text[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        if (c == '\0') return false;
        decoded += c;
    }
    return true;
}

std::optional<std::vector<std::string>> PathSegments(const std::string& path) {
    std::vector<std::string> parts;
    // Starting at 1 skips the leading '/'. "/matches/12/" gives matches, 12 and an empty part, and
    // the trailing-slash check drops the empty part; empty segments inside the path are kept.
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part;
        if (!PercentDecode(path.substr(start, end - start), part, false)) return std::nullopt;
        parts.push_back(std::move(part));
        start = end + 1;
    }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();  // a trailing slash
    return parts;
}

std::optional<int64_t> PositiveId(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "007" gives 7, while "-3", "+5", " 5" and values beyond int64
    // give none.
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

}  // namespace VK::Ladder

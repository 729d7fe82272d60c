// What the HTTP layer hands the API and gets back: plain structs, so the API is a function
// that tests call without sockets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VK::Ladder {

struct SRequest {
    std::string method;  // GET, POST, ...
    std::string path;    // the target before '?', as sent (each segment is decoded by the router)
    std::string query;   // after '?', raw
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    // The header's value; empty when absent.
    std::string Header(const std::string& lowerName) const;
    // A query parameter's value (percent-decoded); empty when absent.
    std::string Query(const std::string& name) const;
    // A cookie's value; empty when absent.
    std::string Cookie(const std::string& name) const;
};

struct SResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// {"error": "reason"} with the status.
SResponse ErrorResponse(int status, const std::string& reason);
SResponse JsonResponse(int status, const std::string& json);

// Percent-decoding of a path or query part; none for a malformed escape or a NUL byte.
bool PercentDecode(const std::string& text, std::string& decoded, bool plusIsSpace);

// The path's segments, each percent-decoded after the split: an encoded '/' stays inside
// its segment (and fails the name check there). None for a malformed escape.
std::optional<std::vector<std::string>> PathSegments(const std::string& path);
// A segment that is a whole positive number (a match's or a version's id); none otherwise.
std::optional<int64_t> PositiveId(const std::string& text);

}  // namespace VK::Ladder

/*
 * Turns jobs and submissions into the JSON bodies exchanged with workers, and parses them back. It
 * includes a base64 codec so a submission can carry its files as strings. JobJson and ParseJob
 * cover the server-to-worker direction, while SubmissionJson and ParseSubmission cover the way
 * back. Each parser catches any exception from parsing or from a missing or mistyped key, and
 * reports it as a one-line error with no value.
 */
#include "Wire.h"

#include <nlohmann/json.hpp>

namespace VK::Ladder {

using nlohmann::json;

namespace {

// This is the standard base64 alphabet. A character's position is the 6-bit value it encodes.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

json Entrant(const SJobEntrant& e) { return {{"name", e.name}, {"sha256", e.sha256}, {"kind", e.kind}}; }

// at() throws on a missing key and get() throws on a wrong type. ParseJob catches both.
SJobEntrant ParseEntrant(const json& e) {
    return {e.at("name").get<std::string>(), e.at("sha256").get<std::string>(), e.at("kind").get<std::string>()};
}

}  // namespace

// Every 3 input bytes become 4 characters, and a short last group is padded with '='. Example:
// "Ma" is 0x4D 0x61, so chunk is 0x4D6100. Its 6-bit groups are 19, 22 and 4, and with one '=' the
// output is "TWE=".
std::string Base64Encode(const std::string& bytes) {
    std::string text;
    // The reserved length is ceil(n / 3) * 4, the exact output length.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Each char is cast to uint8_t before shifting, so a byte of 0x80 or above does not
        // sign-extend into the upper bits.
        uint32_t chunk = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 2]);
        text += alphabet[(chunk >> 18) & 63];
        text += alphabet[(chunk >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return text;
}

// The length must be a multiple of 4, and empty text decodes to empty bytes. '=' is accepted only
// in the last group, at position 2 or 3. Any character after a '=' fails, so "TW=E" is rejected.
// Whitespace and characters outside the alphabet fail as well.
std::optional<std::string> Base64Decode(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Every byte maps to -1 unless it is in the alphabet, so a single lookup both rejects and
    // decodes a character.
    int value[256];
    for (int& v : value) v = -1;
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(alphabet[i])] = i;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int digits[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                digits[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;
            digits[k] = value[static_cast<uint8_t>(c)];
            if (digits[k] < 0) return std::nullopt;
        }
        const uint32_t chunk = (digits[0] << 18) | (digits[1] << 12) | (digits[2] << 6) | digits[3];
        bytes += static_cast<char>((chunk >> 16) & 255);
        // One '=' drops the last byte of the group and two '=' drop the last two. "TWE=" gives
        // back the two bytes "Ma".
        if (padding < 2) bytes += static_cast<char>((chunk >> 8) & 255);
        if (padding < 1) bytes += static_cast<char>(chunk & 255);
    }
    return bytes;
}

// Any text that is not UTF-8, such as the map or rules text, goes out with U+FFFD in its place
// instead of making dump throw.
std::string JobJson(const SJob& job) {
    const json root = {{"match", job.match},
                       {"lease", job.lease},
                       {"leaseSeconds", job.leaseSeconds},
                       {"kind", job.kind},
                       {"blue", Entrant(job.blue)},
                       {"red", Entrant(job.red)},
                       {"map", {{"name", job.mapName}, {"text", job.mapText}}},
                       {"rules", {{"name", job.rulesName}, {"text", job.rulesText}}},
                       {"seed", job.seed},
                       {"cycleLimit", job.cycleLimit},
                       {"teamSize", job.teamSize},
                       {"botTimeLimit", job.botTimeLimit},
                       {"botMemoryLimit", job.botMemoryLimit},
                       {"matchTimeout", job.matchTimeout}};
    return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Every key is required. The numbers must fit their target types, or get() throws. A team size
// outside 1 to 64, or a lease under one second, is refused as well. Every failure reaches the
// catch and is reported as "not a job (...)".
std::optional<SJob> ParseJob(const std::string& text, std::string& error) {
    try {
        const json root = json::parse(text);
        SJob job;
        job.match = root.at("match").get<int64_t>();
        job.lease = root.at("lease").get<std::string>();
        job.leaseSeconds = root.at("leaseSeconds").get<int32_t>();
        job.kind = root.at("kind").get<std::string>();
        job.blue = ParseEntrant(root.at("blue"));
        job.red = ParseEntrant(root.at("red"));
        job.mapName = root.at("map").at("name").get<std::string>();
        job.mapText = root.at("map").at("text").get<std::string>();
        job.rulesName = root.at("rules").at("name").get<std::string>();
        job.rulesText = root.at("rules").at("text").get<std::string>();
        job.seed = root.at("seed").get<uint32_t>();
        job.cycleLimit = root.at("cycleLimit").get<int32_t>();
        job.teamSize = root.at("teamSize").get<int32_t>();
        job.botTimeLimit = root.at("botTimeLimit").get<int32_t>();
        job.botMemoryLimit = root.at("botMemoryLimit").get<int32_t>();
        job.matchTimeout = root.at("matchTimeout").get<int32_t>();
        if (job.teamSize < 1 || job.teamSize > 64 || job.leaseSeconds < 1)
            throw std::runtime_error("a number out of range");
        return job;
    } catch (const std::exception& e) {
        error = std::string("not a job (") + e.what() + ")";
        return std::nullopt;
    }
}

// The outcome's own JSON text is parsed back into a value, so it nests as an object instead of a
// quoted string. The file fields are base64 and therefore plain ASCII.
std::string SubmissionJson(const std::string& lease, const SSubmission& s) {
    json root = {{"lease", lease},
                 {"outcome", json::parse(Tournament::OutcomeJson(s.outcome))},
                 {"result", Base64Encode(s.result)},
                 {"errors", Base64Encode(s.errors)},
                 {"replay", Base64Encode(s.replay)},
                 {"blueLog", Base64Encode(s.blueLog)},
                 {"redLog", Base64Encode(s.redLog)}};
    return root.dump();
}

// lease is set before the outcome is read, so the caller may hold a lease even when parsing fails
// later. When ParseOutcome fails, its own error is returned without the "not an outcome" prefix.
std::optional<SSubmission> ParseSubmission(const std::string& text, std::string& lease, std::string& error) {
    try {
        const json root = json::parse(text);
        if (!root.is_object()) throw std::runtime_error("not an object");
        lease = root.at("lease").get<std::string>();
        SSubmission s;
        const auto outcome = Tournament::ParseOutcome(root.at("outcome").dump(), error);
        if (!outcome) return std::nullopt;
        s.outcome = *outcome;
        for (auto [name, into] :
             {std::pair{"result", &s.result}, std::pair{"errors", &s.errors}, std::pair{"replay", &s.replay},
              std::pair{"blueLog", &s.blueLog}, std::pair{"redLog", &s.redLog}}) {
            // A missing file field reads as an empty string and decodes to empty bytes. A field
            // present with a non-string value makes value() throw, which is reported as an error.
            const auto bytes = Base64Decode(root.value(name, std::string()));
            if (!bytes) throw std::runtime_error(std::string(name) + " is not base64");
            *into = std::move(*bytes);
        }
        return s;
    } catch (const std::exception& e) {
        error = std::string("not an outcome (") + e.what() + ")";
        return std::nullopt;
    }
}

}  // namespace VK::Ladder

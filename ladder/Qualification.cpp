/*
 * Judges a candidate version from its qualification outcome, the host's JSON result file and its
 * standard error. A blue forfeit rejects first. Then each result entry whose file lies under Blue/
 * is checked for a failed exit, a rejected join, or answers that all failed. A failed match, or a
 * candidate absent from the result, rejects it after that. Standard-error lines about the
 * candidate's files become the reason where present.
 */
#include "Qualification.h"

#include <sstream>

#include <nlohmann/json.hpp>

namespace VK::Ladder {

using nlohmann::json;
using Tournament::EResult;
using Tournament::ESide;

namespace {

bool IsCandidateFile(const std::string& file) {
    // A leading "./" is ignored, so "./Blue/bot" counts and "Red/bot" does not.
    const std::string plain = file.starts_with("./") ? file.substr(2) : file;
    return plain.starts_with("Blue/");
}

// The host's lines about the candidate's files: why a library did not load, say.
std::string LinesAboutCandidate(const std::string& errors) {
    std::istringstream lines(errors);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Blue/") == std::string::npos) continue;
        // Lines are cut to 300 characters plus "..."; collecting stops once the joined text passes
        // 1000, so the last line may take it beyond that.
        if (line.size() > 300) line = line.substr(0, 300) + "...";
        found += (found.empty() ? "" : "; ") + line;
        if (found.size() > 1000) break;
    }
    return found;
}

}  // namespace

SVerdict QualificationVerdict(const Tournament::SOutcome& outcome, const std::string& result,
                              const std::string& errors) {
    if (outcome.forfeit == ESide::Blue) return {false, "broke the time limit: " + outcome.forfeitReason};
    json root;
    try {
        // An empty or unparsable result leaves root null, so no entry is read and loaded stays
        // false.
        if (!result.empty()) root = json::parse(result);
    } catch (const json::exception&) {
        root = json();
    }
    bool loaded = false;
    if (root.is_object() && root.contains("bots") && root["bots"].is_array()) {
        for (const json& bot : root["bots"]) {
            if (!bot.is_object() || !bot.value("file", json()).is_string()) continue;
            const std::string file = bot["file"].get<std::string>();
            if (!IsCandidateFile(file)) continue;
            loaded = true;
            const std::string exit = bot.value("exit", json()).is_string() ? bot["exit"].get<std::string>() : "";
            const std::string reason = bot.value("reason", json()).is_string() ? bot["reason"].get<std::string>() : "";
            if (exit == "failed") {
                if (reason == "time limit") return {false, "broke the time limit (" + file + ")"};
                return {false,
                        "failed: " + (reason.empty() ? std::string("no reason given") : reason) + " (" + file + ")"};
            }
            if (exit == "rejected")
                return {false, "gave no valid answer to BOT_JOIN, or found no place (" + file + ")"};
            const int64_t failures =
                bot.value("failures", json()).is_number_integer() ? bot["failures"].get<int64_t>() : 0;
            const int64_t cycles = bot.value("cycles", json()).is_number_integer() ? bot["cycles"].get<int64_t>() : 0;
            // Example: 5 failures in 5 cycles rejects, 4 in 5 does not. Missing counts read as 0,
            // so such an entry passes.
            if (failures > 0 && failures >= cycles) return {false, "never gave a valid answer (" + file + ")"};
        }
    }
    if (outcome.result == EResult::Failed) {
        const std::string lines = LinesAboutCandidate(errors);
        // For a candidate absent from the result, the host's lines about its files are preferred
        // over the outcome's failure text.
        if (!loaded) return {false, "did not load: " + (lines.empty() ? outcome.failure : lines)};
        return {false, "the match failed: " + outcome.failure};
    }
    if (!loaded) {
        const std::string lines = LinesAboutCandidate(errors);
        return {false, "did not load" + (lines.empty() ? std::string() : ": " + lines)};
    }
    return {true, ""};
}

}  // namespace VK::Ladder

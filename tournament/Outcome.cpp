#include "Outcome.h"

#include <nlohmann/json.hpp>

namespace VK::Tournament {

using nlohmann::json;

const char* ResultName(EResult result) {
    switch (result) {
    case EResult::Blue: return "blue";
    case EResult::Red: return "red";
    case EResult::Tie: return "tie";
    default: return "failed";
    }
}

const char* SideName(ESide side) {
    switch (side) {
    case ESide::Blue: return "blue";
    case ESide::Red: return "red";
    default: return "none";
    }
}

bool IsFingerprint(const std::string& text) {
    return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string OutcomeJson(const SOutcome& o) {
    json root = {{"index", o.index},     {"result", ResultName(o.result)}, {"cycles", o.cycles},
                 {"seconds", o.seconds}, {"failure", o.failure},           {"culprit", SideName(o.culprit)}};
    if (!o.fingerprint.empty()) root["fingerprint"] = o.fingerprint;
    return root.dump() + "\n";
}

std::optional<SOutcome> ParseOutcome(const std::string& text, std::string& error) {
    try {
        const json root = json::parse(text);
        SOutcome o;
        o.index = root.at("index").get<int64_t>();
        const std::string result = root.at("result").get<std::string>();
        const std::string culprit = root.at("culprit").get<std::string>();
        o.result = result == "blue" ? EResult::Blue : result == "red" ? EResult::Red : result == "tie" ? EResult::Tie
                                                                                                      : EResult::Failed;
        if (o.result == EResult::Failed && result != "failed") throw std::runtime_error("unknown result " + result);
        o.culprit = culprit == "blue" ? ESide::Blue : culprit == "red" ? ESide::Red : ESide::None;
        o.cycles = root.at("cycles").get<int64_t>();
        o.seconds = root.at("seconds").get<double>();
        o.failure = root.at("failure").get<std::string>();
        // Outcomes of older runs have none: every such match counts as distinct.
        if (root.contains("fingerprint")) o.fingerprint = root.at("fingerprint").get<std::string>();
        if (!IsFingerprint(o.fingerprint)) o.fingerprint.clear();
        return o;
    } catch (const std::exception& e) {
        error = std::string("not a match outcome (") + e.what() + ")";
        return std::nullopt;
    }
}

}  // namespace VK::Tournament

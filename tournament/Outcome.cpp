/*
 * Turns a match's outcome into one line of JSON and back. OutcomeJson always writes the index,
 * result, cycles, seconds, failure and culprit, and adds the forfeit, fingerprint and bots'
 * trouble only when they hold something. ParseOutcome reads the same words back and rejects any
 * field out of its bounds. TroubleReason serves both ways: it shapes the host's reasons before
 * they are stored, and a parsed reason must already be in its shape. TroubleJson and ParseTrouble
 * handle one side's trouble for the two.
 */
#include "Outcome.h"

#include <nlohmann/json.hpp>

namespace VK::Tournament {

using nlohmann::json;

// Every value but Blue, Red and Tie is written as "failed"; ParseOutcome maps these four words
// back.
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

namespace {

// Beyond any real match: a side has at most a few hundred bots, and each a call a cycle.
constexpr int64_t maxTroubleCount = 1'000'000'000;
// At most this many distinct failure reasons for one side are accepted from a parsed outcome.
constexpr size_t maxReasons = 16;

// Zero counts and an empty map are left out, so a reader treats a missing key as zero.
json TroubleJson(const SBotTrouble& trouble) {
    json entry = json::object();
    if (!trouble.failed.empty()) entry["failed"] = trouble.failed;
    if (trouble.threw > 0) entry["threw"] = trouble.threw;
    if (trouble.satOut > 0) entry["satOut"] = trouble.satOut;
    return entry;
}

// Only a JSON integer from 0 to maxTroubleCount passes: 3.0, -1 or "3" throws, and the throw ends
// the whole parse.
int64_t TroubleCount(const json& value) {
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > maxTroubleCount)
        throw std::runtime_error("a count of bots' trouble out of bounds");
    return value.get<int64_t>();
}

// Keys that are missing keep their default of zero or empty; any key other than the three is
// ignored.
SBotTrouble ParseTrouble(const json& entry) {
    if (!entry.is_object()) throw std::runtime_error("bots' trouble is not an object");
    SBotTrouble trouble;
    if (const auto failed = entry.find("failed"); failed != entry.end()) {
        if (!failed->is_object() || failed->size() > maxReasons)
            throw std::runtime_error("bots failed is not a small object");
        for (const auto& [reason, count] : failed->items()) {
            // A reason must be one TroubleReason leaves unchanged: "SIGSEGV" passes, while a
            // reason of 65 characters or one with a tab does not.
            if (reason.empty() || TroubleReason(reason) != reason)
                throw std::runtime_error("a failure reason out of bounds");
            trouble.failed[reason] = TroubleCount(count);
        }
    }
    if (const auto threw = entry.find("threw"); threw != entry.end()) trouble.threw = TroubleCount(*threw);
    if (const auto satOut = entry.find("satOut"); satOut != entry.end()) trouble.satOut = TroubleCount(*satOut);
    return trouble;
}

}  // namespace

// Cuts to 64 bytes first, then replaces each byte outside printable ASCII with '?'. So
// "time\tlimit" becomes "time?limit", and each byte of a multibyte UTF-8 character becomes its own
// '?'.
std::string TroubleReason(const std::string& reason) {
    constexpr size_t limit = 64;
    std::string text = reason.substr(0, limit);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
    return text;
}

// Exactly 16 characters, lowercase only: an uppercase digit such as 'A' fails.
bool IsFingerprint(const std::string& text) {
    return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string OutcomeJson(const SOutcome& o) {
    json root = {{"index", o.index},     {"result", ResultName(o.result)}, {"cycles", o.cycles},
                 {"seconds", o.seconds}, {"failure", o.failure},           {"culprit", SideName(o.culprit)}};
    if (o.forfeit != ESide::None) {
        root["forfeit"] = SideName(o.forfeit);
        root["forfeitReason"] = o.forfeitReason;
    }
    if (!o.fingerprint.empty()) root["fingerprint"] = o.fingerprint;
    if (!o.blueBots.Empty() || !o.redBots.Empty()) {
        json bots = json::object();
        if (!o.blueBots.Empty()) bots["blue"] = TroubleJson(o.blueBots);
        if (!o.redBots.Empty()) bots["red"] = TroubleJson(o.redBots);
        root["bots"] = bots;
    }
    // A bot may call itself anything: bytes that are not UTF-8 become U+FFFD.
    return root.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Any missing or mistyped field throws from at() or get(), and the catch turns it into `error`.
// Only forfeit, forfeitReason, fingerprint and bots may be absent.
std::optional<SOutcome> ParseOutcome(const std::string& text, std::string& error) {
    try {
        const json root = json::parse(text);
        SOutcome o;
        o.index = root.at("index").get<int64_t>();
        const std::string result = root.at("result").get<std::string>();
        const std::string culprit = root.at("culprit").get<std::string>();
        const std::string forfeit = root.value("forfeit", std::string("none"));
        auto side = [](const std::string& name, const char* what) {
            if (name == "blue") return ESide::Blue;
            if (name == "red") return ESide::Red;
            if (name != "none") throw std::runtime_error(std::string("unknown ") + what + " " + name);
            return ESide::None;
        };
        // An unknown word first falls through to Failed, so the next line tells it apart from a
        // real "failed".
        o.result = result == "blue" ? EResult::Blue : result == "red" ? EResult::Red : result == "tie" ? EResult::Tie
                                                                                                      : EResult::Failed;
        if (o.result == EResult::Failed && result != "failed") throw std::runtime_error("unknown result " + result);
        o.culprit = side(culprit, "culprit");
        o.forfeit = side(forfeit, "forfeit");
        o.cycles = root.at("cycles").get<int64_t>();
        o.seconds = root.at("seconds").get<double>();
        o.failure = root.at("failure").get<std::string>();
        o.forfeitReason = root.value("forfeitReason", std::string());
        // The negated form also rejects a NaN in seconds.
        if (o.index < 0 || o.cycles < 0 || !(o.seconds >= 0 && o.seconds < 1e9)) throw std::runtime_error("a number out of bounds");
        // A forfeit is the other side's win: anything else was not written by the runner.
        if (o.forfeit != ESide::None && o.result != (o.forfeit == ESide::Blue ? EResult::Red : EResult::Blue))
            throw std::runtime_error("a forfeit that is not the other side's win");
        // Outcomes of older runs have none: every such match counts as distinct.
        if (root.contains("fingerprint")) o.fingerprint = root.at("fingerprint").get<std::string>();
        // A fingerprint of the wrong shape is dropped, not rejected: the match then counts as
        // having none.
        if (!IsFingerprint(o.fingerprint)) o.fingerprint.clear();
        // Outcomes of older runs have none: nothing befell their bots that they knew of.
        if (const auto bots = root.find("bots"); bots != root.end()) {
            if (!bots->is_object()) throw std::runtime_error("bots is not an object");
            if (bots->contains("blue")) o.blueBots = ParseTrouble(bots->at("blue"));
            if (bots->contains("red")) o.redBots = ParseTrouble(bots->at("red"));
        }
        return o;
    } catch (const std::exception& e) {
        error = std::string("not a match outcome (") + e.what() + ")";
        return std::nullopt;
    }
}

}  // namespace VK::Tournament

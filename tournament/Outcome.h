// What one match came to, as run-one leaves it in its folder (outcome.json) and as the
// statistics and matches.csv read it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace VK::Tournament {

enum class EResult { Blue, Red, Tie, Failed };
enum class ESide { None, Blue, Red };

// What befell one side's bots in a match, as the host's result tells it.
struct SBotTrouble {
    std::map<std::string, int64_t>
        failed;          // bots taken out for failing, by the host's reason ("SIGSEGV", "time limit")
    int64_t threw = 0;   // calls of its bots that threw an exception
    int64_t satOut = 0;  // bots that never played: turned away at the start (no valid join, no free spawn point)

    bool Empty() const { return failed.empty() && threw == 0 && satOut == 0; }
    bool operator==(const SBotTrouble&) const = default;
};

struct SOutcome {
    int64_t index = 0;
    EResult result = EResult::Failed;
    int64_t cycles = 0;
    double seconds = 0;
    std::string failure;        // why a failed match failed; empty otherwise
    ESide culprit = ESide::None;  // the side of the bot that took a failed match down, if known
    // A side whose bot hung (killed at its time limit, or still in a call when the match
    // ran out of time) loses on time, as does the side that spent more time in its bots'
    // calls when an undecided match ran out of time: `result` is the other side's win.
    ESide forfeit = ESide::None;
    std::string forfeitReason;  // which bot, and how, when `forfeit` names a side
    std::string fingerprint;    // of what happened (the host's result file); empty when unknown
    SBotTrouble blueBots = {}, redBots = {};

    SBotTrouble& BotsOf(ESide side) { return side == ESide::Blue ? blueBots : redBots; }
    const SBotTrouble& BotsOf(ESide side) const { return side == ESide::Blue ? blueBots : redBots; }
};

// The reason a failed bot's trouble is kept under: the host's words, printable and bounded.
std::string TroubleReason(const std::string& reason);

const char* ResultName(EResult result);
const char* SideName(ESide side);

// 16 lowercase hexadecimal digits, as the host writes a match's fingerprint.
bool IsFingerprint(const std::string& text);

std::string OutcomeJson(const SOutcome& outcome);
// A clear `error` for anything that is not an outcome.
std::optional<SOutcome> ParseOutcome(const std::string& text, std::string& error);

}  // namespace VK::Tournament

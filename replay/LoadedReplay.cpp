#include "LoadedReplay.h"

#include <map>

#include "record/ReplayReader.h"
#include "tools/TerminalText.h"

namespace VK {

using namespace Replay;

const SStarted* SLoadedReplay::Started() const {
    for (const SRecord& record : records)
        if (const auto* started = std::get_if<SStarted>(&record)) return started;
    return nullptr;
}

const SMatchEnd* SLoadedReplay::End() const {
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        if (const auto* end = std::get_if<SMatchEnd>(&*it)) return end;
    return nullptr;
}

namespace {

std::string Beyond(size_t cap, const char* what) {
    return "the replay holds more than " + std::to_string(cap) + " " + what + ", the most varnok-replay reads";
}

// Empty while the records so far stay within every cap; else what they exceed.
class CLimitCheck {
public:
    explicit CLimitCheck(const SReplayLimits& limits) : limits(limits) {}

    std::string Add(const SRecord& record) {
        if (++records > limits.records) return Beyond(limits.records, "records");
        if (const auto* match = std::get_if<SMatchInfo>(&record); match && match->bots.size() > limits.players)
            return Beyond(limits.players, "bots");
        if (const auto* started = std::get_if<SStarted>(&record); started && started->players.size() > limits.players)
            return Beyond(limits.players, "players");
        if (const auto* end = std::get_if<SCycleEnd>(&record)) {
            if (++cycles > limits.cycles) return Beyond(limits.cycles, "cycle ends");
            states += end->players.size();
            if (states > limits.playerStates) return Beyond(limits.playerStates, "player states (cycle ends x players)");
        }
        return {};
    }

private:
    const SReplayLimits& limits;
    size_t records = 0, cycles = 0, states = 0;
};

}  // namespace

SLoadedReplay LoadReplay(const std::string& path, const SReplayLimits& limits) {
    SLoadedReplay replay;
    CReplayReader reader;
    reader.SetMaxBytes(limits.inflatedBytes);
    if (!reader.Open(path)) {
        replay.error = reader.Error();
        return replay;
    }
    CLimitCheck check(limits);
    SRecord record;
    while (reader.Next(record)) {
        if (std::string beyond = check.Add(record); !beyond.empty()) {
            replay.records = {};
            replay.error = beyond;
            return replay;
        }
        replay.records.push_back(std::move(record));
    }
    if (!reader.Error().empty()) {
        replay.error = reader.Error();
        replay.records.clear();
    } else if (replay.records.empty()) {
        replay.error = "the replay holds no match (the setup failed, or the host stopped before the match began)";
    }
    replay.truncated = reader.Truncated();
    return replay;
}

std::vector<std::string> PlayerLabels(const SLoadedReplay& replay) {
    std::vector<std::string> labels;
    const SStarted* started = replay.Started();
    if (!started) return labels;
    std::map<std::string, size_t> total, seen;
    for (const SPlayer& player : started->players) ++total[player.name];
    for (const SPlayer& player : started->players) {
        const size_t k = ++seen[player.name];
        labels.push_back(total[player.name] > 1 ? player.name + " #" + std::to_string(k) : player.name);
    }
    return labels;
}

std::string BotLabel(const SLoadedReplay& replay, uint32_t bot) {
    const SMatchInfo& match = replay.Match();
    const std::string file = bot < match.bots.size() ? match.bots[bot].file : "?";
    if (const SStarted* started = replay.Started()) {
        const std::vector<std::string> labels = PlayerLabels(replay);
        for (size_t i = 0; i < started->players.size(); ++i)
            if (started->players[i].bot == bot) return labels[i] + " (" + file + ")";
    }
    return file;
}

std::vector<std::string> ResultLines(const SLoadedReplay& replay) {
    const SMatchEnd* end = replay.End();
    if (!end) return {};
    std::vector<std::string> lines;
    if (end->cycleLimitReached) lines.push_back("Cycle limit reached");
    lines.push_back(end->result == EResult::blue  ? "GAME OVER - BLUE TEAM WIN"
                    : end->result == EResult::red ? "GAME OVER - RED TEAM WIN"
                                                  : "GAME OVER - TIE");
    return lines;
}

std::string Printable(std::string_view text) { return Tools::TerminalText(text); }

const char* ResultName(EResult result) {
    switch (result) {
    case EResult::blue: return "blue";
    case EResult::red: return "red";
    case EResult::tie: return "tie";
    case EResult::none: return "none";
    }
    return "none";
}

}  // namespace VK

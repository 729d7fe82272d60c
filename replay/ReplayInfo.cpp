#include "ReplayInfo.h"

#include <vector>

#include "Exchange.h"

namespace VK {

using namespace Replay;

namespace {

const char* ExitName(EPlayerExit exit) {
    switch (exit) {
    case EPlayerExit::inPlay: return "alive";
    case EPlayerExit::killed: return "killed";
    case EPlayerExit::quit: return "quit";
    case EPlayerExit::rejected: return "rejected";
    case EPlayerExit::failed: return "failed";
    }
    return "?";
}

// How many lines each bot wrote (BotLogs), and the last of them with its cycle. Nothing
// when the bots wrote none.
void PrintBotLogs(const SLoadedReplay& replay, std::ostream& out) {
    struct SWritten {
        size_t count = 0;
        int64_t cycle = 0;
        const SBotLog* last = nullptr;
    };
    std::vector<SWritten> written(replay.Match().bots.size());
    size_t total = 0;
    int64_t cycle = 0;
    for (const SRecord& record : replay.records) {
        if (const auto* end = std::get_if<SCycleEnd>(&record)) cycle = end->cycle + 1;
        if (std::holds_alternative<SMatchEnd>(record)) --cycle;  // the calls of the end are in the last cycle
        const auto* line = std::get_if<SBotLog>(&record);
        if (!line) continue;
        SWritten& bot = written[line->bot];
        ++bot.count;
        bot.cycle = cycle;
        bot.last = line;
        ++total;
    }
    if (total == 0) return;
    out << "Bot logs  : " << total << " line" << (total == 1 ? "" : "s") << "\n";
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i].count == 0) continue;
        // One screen: the last line is shown up to 60 bytes.
        std::string last = written[i].last->text.substr(0, 60);
        if (written[i].last->text.size() > last.size()) last += "...";
        out << "  " << Printable(BotLabel(replay, static_cast<uint32_t>(i))) << ": " << written[i].count << " line"
            << (written[i].count == 1 ? "" : "s") << ", the last in cycle " << written[i].cycle << ": " << Printable(last)
            << "\n";
    }
}

}  // namespace

void PrintInfo(const SLoadedReplay& replay, const std::string& path, std::ostream& out) {
    const SMatchInfo& match = replay.Match();
    const SRules& r = match.rules;
    // Names and paths come from the file, written by anyone: no raw control bytes.
    out << "Replay    : " << Printable(path) << "\n"
        << "Map       : " << Printable(match.mapFile) << " (id " << match.mapId << ", " << match.width << " x " << match.height << ")\n"
        << "Seed      : " << match.seed << "\n"
        << "Settings  : shared time " << (match.sharedTime ? "on" : "off") << ", rendering speed " << match.renderingSpeed
        << ", cycle limit " << (match.cycleLimit > 0 ? std::to_string(match.cycleLimit) : "none") << "\n"
        << "Rules     : grenade damage " << r.grenadeDamage << ", area " << r.grenadeArea << ", duration "
        << r.grenadeDuration << ", bullet damage " << r.bulletDamage << ", life " << r.botLife << ", grenades "
        << r.botGrenades << ", chat " << r.chat << "\n";

    const SCycleEnd* last = nullptr;
    for (const SRecord& record : replay.records)
        if (const auto* cycle = std::get_if<SCycleEnd>(&record)) last = cycle;
    const SStarted* started = replay.Started();
    out << "Bots      : " << match.bots.size() << " loaded, " << (started ? started->players.size() : 0) << " in the match\n";
    const std::vector<std::string> labels = PlayerLabels(replay);
    for (size_t i = 0; started && i < started->players.size(); ++i) {
        const SPlayer& player = started->players[i];
        out << "  " << (player.team == TEAM_BLUE ? "blue " : "red  ") << Printable(labels[i]) << "  "
            << Printable(match.bots[player.bot].file);
        if (last && i < last->players.size())
            out << "  " << ExitName(last->players[i].exit) << ", life " << last->players[i].life;
        out << "\n";
    }
    out << "Cycles    : " << (last ? last->cycle : 0) << "\n";
    if (const SMatchEnd* end = replay.End())
        out << "Result    : " << ResultName(end->result) << (end->cycleLimitReached ? " (cycle limit reached)" : "") << "\n";
    else
        out << "Result    : none (the file ends before the match did)\n";
    PrintBotLogs(replay, out);
    if (replay.truncated) out << "Note      : the file is truncated; it holds the match up to cycle " << (last ? last->cycle : 0) << "\n";
}

}  // namespace VK

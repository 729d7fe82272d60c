// The match's side of a sandboxed bot: creating it, and the call that goes to its process
// instead of to a function of the host.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "../diag/SetupDiagnostics.h"
#include "../diag/TerminalText.h"
#include "../game/Game.h"
#include "../setup/Plugins.h"
#include "SandboxChannel.h"

namespace VK {

namespace {

const char* CommandName(int32_t code) {
    static const char* const names[] = {"BOT_RULES", "BOT_JOIN",      "BOT_PLACED", "BOT_TURN",
                                        "BOT_TEAM_TALK", "BOT_TALK", "BOT_DEAD",   "BOT_TOUCHED"};
    return code >= 0 && code < 8 ? names[code] : "a call";
}

}  // namespace

std::unique_ptr<CBot> CreateSandboxedBot(const std::string& path, const Sandbox::SSandboxSettings& settings) {
    std::string error, loadError;
    auto channel = Sandbox::CSandboxChannel::Open(path, settings, error, loadError);
    if (!channel) {
        // The same lines as for a library the host fails to load itself.
        if (!error.empty()) std::cerr << "bot library " << path << " left out: " << error << std::endl;
        else if (!loadError.empty()) std::cerr << "bot library " << path << " could not be loaded: " << loadError << "\n";
        else Diag::ReportPluginFailure(path, "update");
        return nullptr;
    }
    auto bot = std::make_unique<CBot>(std::move(channel));
    bot->file = path;
    return bot;
}

void CGame::CallSandboxedBot(CBot& bot, bool timed) {
    Sandbox::CSandboxChannel& channel = *bot.sandbox;
    const int32_t code = exchange.command;
    if (channel.Failed()) {  // out of the match: no call, and no answer to act on
        ClearExchange();
        return;
    }
    // Observers read the call from the host's record, so it gets the header and, for them
    // only, its own copy of the cells.
    if (timed && !observers.empty()) {
        const bool hasMap = map && cellBuffer;
        exchange.mapId = hasMap ? map->id : 0;
        exchange.width = hasMap ? map->width : 0;
        exchange.height = hasMap ? map->height : 0;
        if (hasMap)
            std::memcpy(cellBuffer.get(), map->cells.get(), static_cast<size_t>(map->CellCount()) * sizeof(uint32_t));
        if (hasMap && bot.swapsColours) SwapTeamColours();
    }
    for (const auto& observer : observers) observer->BotCalling(*this, bot);

    // The whole record, bytes after the text's end included, as the bot would see it here.
    SExchange& shared = channel.Record();
    std::memcpy(&shared, &exchange, sizeof exchange);
    const bool withCells = static_cast<bool>(cellBuffer);
    if (timed) {
        // The one copy of the map per call, straight into the bot's view.
        int32_t* cells = map && cellBuffer ? channel.Cells(static_cast<size_t>(map->CellCount())) : nullptr;
        if (cells) {
            shared.mapId = map->id;
            shared.width = map->width;
            shared.height = map->height;
            std::memcpy(cells, map->cells.get(), static_cast<size_t>(map->CellCount()) * sizeof(uint32_t));
            if (bot.swapsColours) SwapTeamColours(cells);
        } else {
            shared.mapId = shared.width = shared.height = 0;
        }
    }
    // What the host wrote so far goes out before anything the bot writes.
    std::fflush(stdout);

    const bool clocked = timed && settings.sharedTime;
    const uint32_t start = clocked ? tickCount() : 0;
    const auto outcome = channel.Call(withCells);
    const uint32_t end = clocked ? tickCount() : 0;
    if (outcome != Sandbox::CSandboxChannel::EOutcome::failed) {
        std::memcpy(&exchange, &shared, sizeof exchange);
        exchange.cells = cellBuffer.get();  // the helper's address means nothing here
    }
    if (outcome == Sandbox::CSandboxChannel::EOutcome::threw) {
        NotifyBotCalled(bot, 0, true);
        ReportBotFailure(bot);
        return;
    }
    uint64_t charge = 0;
    if (clocked) {
        charge = uint64_t{static_cast<uint32_t>(end - start)} + 1;
        const float spent = static_cast<float>(charge);
        if (bot.team == TEAM_BLUE) blueTime += spent;
        else if (bot.team == TEAM_RED) redTime += spent;
        bot.stats.ms += charge;
    }
    if (outcome == Sandbox::CSandboxChannel::EOutcome::returned) {
        NotifyBotCalled(bot, charge, false);
        return;
    }

    bot.failureReason = channel.FailureReason();
    bot.stats.exit = EBotExit::failed;
    std::cerr << "bot " << Diag::TerminalText(bot.name) << " (" << Diag::TerminalText(bot.file) << ") failed with " << bot.failureReason << " in "
              << CommandName(code) << std::endl;
    ClearExchange();
    NotifyBotCalled(bot, charge, true);
    ReportBotFailure(bot);
    ClearExchange();
    // Before it joined, or while it was being removed, it counts for no team; the caller
    // takes it out. Otherwise it leaves as if removed, with no BOT_DEAD to a dead process.
    if (code == BOT_RULES || code == BOT_JOIN || code == BOT_DEAD || !IsInPlay(bot)) return;
    --(bot.team == TEAM_BLUE ? blueCount : redCount);
    Retire(bot);
}

}  // namespace VK

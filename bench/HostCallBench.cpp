// What the host adds to a bot's own time on every call: clearing the record, refreshing
// its copy of the map and timing the call. The limit is the copy and the call alone.
#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "InProcessGame.h"
#include "PageCells.h"
#include "Registration.h"

namespace VK::Bench {

namespace {

void HostCall(benchmark::State& state, int32_t side) {
    auto game = StartGame(MakeOpenGrid(side, side), 1, &DoNothingBot);
    CBot& bot = *game->bots.front();
    const CAllocationProbe probe;
    for (auto _ : state) {
        game->ClearExchange();
        game->CallBot(bot, BOT_TURN, bot.x, bot.y, bot.facingX, bot.facingY);
    }
    probe.Report(state);
}

void CopyAndCall(benchmark::State& state, int32_t side) {
    const SGrid grid = MakeOpenGrid(side, side);
    const CPageCells cells(grid.cells);
    CPageCells copy(grid.cells);
    SExchange exchange{};
    exchange.command = BOT_TURN;
    UpdateFunction entry = &DoNothingBot;
    const CAllocationProbe probe;
    for (auto _ : state) {
        std::memcpy(copy.Data(), cells.Data(), cells.Bytes());
        benchmark::ClobberMemory();
        // The compiler may not know the callee, as with a plug-in's entry.
        benchmark::DoNotOptimize(entry);
        entry(&exchange);
    }
    probe.Report(state);
}

}  // namespace

void RegisterHostCall(CFigureBook& book) {
    for (const int32_t side : {16, 128, 1024}) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        Register("HostBotCall/" + size, [side](benchmark::State& state) { HostCall(state, side); });
        Register("CopyAndCall/" + size, [side](benchmark::State& state) { CopyAndCall(state, side); });
        book.Add({"host bot call, " + size, "HostBotCall/" + size, "CopyAndCall/" + size, 1.3, true, ""});
    }
}

}  // namespace VK::Bench

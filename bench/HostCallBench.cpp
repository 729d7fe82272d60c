// What the host adds to a bot's own time on every call: clearing the record, refreshing
// its copy of the map and, under shared time, timing the call. The limit is the copy and
// the call alone, plus the two clock reads when the call is timed.
#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "InProcessGame.h"
#include "PageCells.h"
#include "Registration.h"
#include "tools/Clock.h"

namespace VK::Bench {

namespace {

void HostCall(benchmark::State& state, int32_t side, bool timed) {
    auto game = StartGame(MakeOpenGrid(side, side), 1, &DoNothingBot);
    SGameAccess::SetSharedTime(*game, timed);
    CBot& bot = *game->Bots().front();
    const CAllocationProbe probe;
    for (auto _ : state) {
        SGameAccess::CallBot(*game, bot);
    }
    probe.Report(state);
}

void CopyAndCall(benchmark::State& state, int32_t side, bool timed) {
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
        if (!timed) {
            entry(&exchange);
            continue;
        }
        const uint32_t start = Tools::TickCount();
        entry(&exchange);
        benchmark::DoNotOptimize(Tools::TickCount() - start);
    }
    probe.Report(state);
}

}  // namespace

void RegisterHostCall(CFigureBook& book) {
    for (const bool timed : {false, true}) {
        for (const int32_t side : {16, 128, 1024}) {
            const std::string size = std::to_string(side) + "x" + std::to_string(side);
            const std::string kind = timed ? "Timed" : "";
            Register("HostBotCall" + kind + "/" + size,
                     [side, timed](benchmark::State& state) { HostCall(state, side, timed); });
            Register("CopyAndCall" + kind + "/" + size,
                     [side, timed](benchmark::State& state) { CopyAndCall(state, side, timed); });
            // On the smallest map the record's fixed writes outweigh copying its 256 cells.
            const double target = side == 16 ? 2.0 : 1.3;
            book.Add({"host bot call, " + size + (timed ? ", timed" : ""), "HostBotCall" + kind + "/" + size,
                      "CopyAndCall" + kind + "/" + size, target, true, ""});
        }
    }
}

}  // namespace VK::Bench

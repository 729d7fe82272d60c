// A real match with bots that live in the benchmark itself and do nothing, and the Quiet
// renderer that draws nothing, so what is measured is the host alone.
// Is: a VK::CGame set up the way the setup does it, then started. Is not: the setup; no
// configuration, rules or map file is read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BenchMaps.h"
#include "game/Game.h"

namespace VK::Bench {

// What the call benchmarks reach inside a started match: the shared-time switch, and one
// bot call made as a turn makes it.
struct SGameAccess {
    static void SetSharedTime(CGame& game, bool on) { game.settings.sharedTime = on; }
    static void CallBot(CGame& game, CBot& bot) {
        game.ClearExchange();
        game.CallBot(bot, BOT_TURN, bot.x, bot.y, bot.facingX, bot.facingY);
    }
};

// Bot entries. Both join alternately blue and red, named "idle".
// DoNothing leaves every other call untouched; Idle answers BOT_TURN with ACT_WAIT.
int DoNothingBot(SExchange* exchange);
int IdleBot(SExchange* exchange);

// The shipped Quiet renderer (draws nothing), loaded once as the host loads a renderer.
RenderFunction QuietRenderer();

// A started match on grid with botCount bots of the given entry (half blue, half red), the
// default rules, shared time on, every frame drawn and a fixed random seed: the settings of
// the ready-to-run arena.
// An observer given is attached before the start (a replay writer, say).
std::unique_ptr<CGame> StartGame(const SGrid& grid, int32_t botCount, UpdateFunction bot,
                                 RenderFunction renderer = QuietRenderer(),
                                 std::unique_ptr<IMatchObserver> observer = nullptr);

// The same with bots made by the caller (sandboxed ones, for instance).
std::unique_ptr<CGame> StartGame(const SGrid& grid, std::vector<std::unique_ptr<CBot>> bots, RenderFunction renderer,
                                 std::unique_ptr<IMatchObserver> observer = nullptr);

}  // namespace VK::Bench

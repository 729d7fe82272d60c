// What a Python bot costs: an idle one's call against the idle sandboxed C call, and a
// headless match of Python starters against C starters beside the all-C match. Wall-clock
// time: the host waits for the bots' processes.
#include <chrono>
#include <string>
#include <vector>

#include "BenchMaps.h"
#include "InProcessGame.h"
#include "Registration.h"
#include "setup/Plugins.h"

namespace VK::Bench {

namespace {

std::unique_ptr<CBot> HelperBot(const char* path, int32_t forcedTeam = 0) {
    Sandbox::SSandboxSettings settings;
    settings.enabled = true;
    settings.helper = SANDBOX_HELPER;
    settings.loadTimeLimitMs = 30000;  // a busy machine starts 16 interpreters
    auto bot = FinishSandboxedBot(StartSandboxedBot(path, settings));
    if (!bot) return nullptr;
    bot->forcedTeam = forcedTeam;
    return bot;
}

// First the bot whose call is measured, then an idle red C bot of its own process.
std::vector<std::unique_ptr<CBot>> CallPair(const char* measured) {
    std::vector<std::unique_ptr<CBot>> bots;
    for (const char* path : {measured, IDLE_RED_BOT})
        if (auto bot = HelperBot(path)) bots.push_back(std::move(bot));
    return bots;
}

// 8 starters a side: blue Python ones (each in its own process) or C ones in the host.
std::vector<std::unique_ptr<CBot>> Starters(bool pythonBlue) {
    std::vector<std::unique_ptr<CBot>> bots;
    for (int i = 0; i < 16; ++i) {
        const bool blue = i % 2 == 0;
        auto bot = blue && pythonBlue ? HelperBot(PYTHON_STARTER, TEAM_BLUE) : CreateBot(C_STARTER);
        if (!bot) return {};
        bot->forcedTeam = blue ? TEAM_BLUE : TEAM_RED;
        bots.push_back(std::move(bot));
    }
    return bots;
}

void Call(benchmark::State& state, std::unique_ptr<CGame> game, int extraMicroseconds = 0) {
    if (game->Bots().size() < 2) return state.SkipWithError("no bot: is varnok-bot-sandbox built?");
    SGameAccess::SetSharedTime(*game, false);
    CBot& bot = *game->Bots().front();
    for (auto _ : state) {
        SGameAccess::CallBot(*game, bot);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(extraMicroseconds);
        while (extraMicroseconds && std::chrono::steady_clock::now() < until) {
        }
    }
}

// Cycles of starter matches on an open 64 x 48 field: a match that ends is replaced by a
// fresh one, out of the clock, so that every cycle measured is one of play.
void StarterCycles(benchmark::State& state, bool pythonBlue) {
    auto game = StartGame(MakeOpenGrid(64, 48), Starters(pythonBlue), QuietRenderer());
    if (game->Bots().size() < 16) return state.SkipWithError("a starter did not load");
    for (auto _ : state) {
        if (game->Update()) continue;
        state.PauseTiming();
        game.reset();
        game = StartGame(MakeOpenGrid(64, 48), Starters(pythonBlue), QuietRenderer());
        state.ResumeTiming();
    }
}

template <class Function>
void RegisterWallClock(const std::string& name, Function&& function, int repetitions = 0, int iterations = 0) {
    auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), std::forward<Function>(function))
                          ->ComputeStatistics("min", &Lowest)
                          ->Unit(benchmark::kNanosecond)
                          ->UseRealTime();
    if (repetitions) benchmark->Repetitions(repetitions);
    if (iterations) benchmark->Iterations(iterations);
}

const std::string wallClock = "/real_time";

}  // namespace

void RegisterPython(CFigureBook& book) {
    RegisterWallClock("PythonCall/64x48", [](benchmark::State& state) {
        Call(state, StartGame(MakeOpenGrid(64, 48), CallPair(IDLE_PYTHON_BOT), QuietRenderer()));
    });
    RegisterWallClock("SandboxedCallPlus5us/64x48", [](benchmark::State& state) {
        Call(state, StartGame(MakeOpenGrid(64, 48), CallPair(IDLE_BLUE_BOT), QuietRenderer()), 5);
    });
    book.Add({"idle Python bot call, 64x48, against sandboxed C call + 5 us", "PythonCall/64x48" + wallClock,
              "SandboxedCallPlus5us/64x48" + wallClock, 1.0, false, ""});

    RegisterWallClock("PythonStarterMatch/bots:16", [](benchmark::State& state) { StarterCycles(state, true); }, 3, 100);
    RegisterWallClock("CStarterMatch/bots:16", [](benchmark::State& state) { StarterCycles(state, false); }, 3, 100);
    book.Add({"headless match, 8 Python starters against 8 C starters, 64x48", "PythonStarterMatch/bots:16" + wallClock,
              "CStarterMatch/bots:16" + wallClock, 0.0, false, "cycles"});
}

}  // namespace VK::Bench

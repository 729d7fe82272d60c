// What running a bot in a process of its own costs: one call handed over and back, and a
// headless match of idle bots, each beside the same work with the bots in the host.
// Sandboxed figures are wall-clock time: the host waits for another process.
#include <chrono>
#include <string>
#include <vector>

#include "BenchMaps.h"
#include "InProcessGame.h"
#include "Registration.h"
#include "sandbox/SandboxLink.h"

namespace VK::Bench {

namespace {

std::unique_ptr<CBot> SandboxedBot(int32_t team) {
    Sandbox::SSandboxSettings settings;
    settings.enabled = true;
    settings.helper = SANDBOX_HELPER;
    std::string error, loadError;
    auto channel =
        Sandbox::CSandboxChannel::Open(team == TEAM_BLUE ? IDLE_BLUE_BOT : IDLE_RED_BOT, settings, error, loadError);
    return channel ? std::make_unique<CBot>(std::make_unique<Sandbox::CSandboxLink>(std::move(channel), false)) : nullptr;
}

std::vector<std::unique_ptr<CBot>> SandboxedBots(int32_t count) {
    std::vector<std::unique_ptr<CBot>> bots;
    for (int32_t i = 0; i < count; ++i)
        if (auto bot = SandboxedBot(i % 2 == 0 ? TEAM_BLUE : TEAM_RED)) bots.push_back(std::move(bot));
    return bots;
}

std::vector<std::unique_ptr<CBot>> InProcessBots(int32_t count, UpdateFunction entry) {
    std::vector<std::unique_ptr<CBot>> bots;
    for (int32_t i = 0; i < count; ++i) bots.push_back(std::make_unique<CBot>(entry));
    return bots;
}

void Call(benchmark::State& state, std::unique_ptr<CGame> game) {
    if (game->Bots().empty()) return state.SkipWithError("no bot: is varnok-bot-sandbox built?");
    SGameAccess::SetSharedTime(*game, false);
    CBot& bot = *game->Bots().front();
    for (auto _ : state) {
        SGameAccess::CallBot(*game, bot);
    }
}

// The in-process call followed by a wait of 10 us: the sandboxed call's target.
void CallPlusTenMicroseconds(benchmark::State& state, std::unique_ptr<CGame> game) {
    CBot& bot = *game->Bots().front();
    for (auto _ : state) {
        SGameAccess::CallBot(*game, bot);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(10);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
}

void Cycles(benchmark::State& state, std::unique_ptr<CGame> game) {
    if (game->Bots().empty()) return state.SkipWithError("no bot: is varnok-bot-sandbox built?");
    for (auto _ : state) benchmark::DoNotOptimize(game->Update());
}

// Google Benchmark's suffix for the names of wall-clock benchmarks.
const std::string wallClock = "/real_time";

template <class Function>
void RegisterWallClock(const std::string& name, Function&& function) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Function>(function))
        ->ComputeStatistics("min", &Lowest)
        ->Unit(benchmark::kNanosecond)
        ->UseRealTime();
}

}  // namespace

void RegisterSandbox(CFigureBook& book) {
    const struct {
        int32_t width, height;
    } sizes[] = {{16, 16}, {64, 48}, {128, 128}};
    for (const auto& size : sizes) {
        const int32_t w = size.width, h = size.height;
        const std::string name = std::to_string(w) + "x" + std::to_string(h);
        RegisterWallClock("SandboxedCall/" + name, [w, h](benchmark::State& state) {
            Call(state, StartGame(MakeOpenGrid(w, h), SandboxedBots(2), QuietRenderer()));
        });
        RegisterWallClock("InProcessCall/" + name, [w, h](benchmark::State& state) {
            Call(state, StartGame(MakeOpenGrid(w, h), InProcessBots(2, &DoNothingBot), QuietRenderer()));
        });
        book.Add({"sandboxed bot call, " + name, "SandboxedCall/" + name + wallClock, "InProcessCall/" + name + wallClock,
                  0.0, false, ""});
    }
    RegisterWallClock("InProcessCallPlus10us/64x48", [](benchmark::State& state) {
        CallPlusTenMicroseconds(state, StartGame(MakeOpenGrid(64, 48), InProcessBots(2, &DoNothingBot), QuietRenderer()));
    });
    book.Add({"sandboxed bot call, 64x48, against in-process + 10 us", "SandboxedCall/64x48" + wallClock,
              "InProcessCallPlus10us/64x48" + wallClock, 1.0, false, ""});

    RegisterWallClock("SandboxedMatch/bots:16", [](benchmark::State& state) {
        Cycles(state, StartGame(MakeOpenGrid(64, 48), SandboxedBots(16), QuietRenderer()));
    });
    RegisterWallClock("InProcessMatch/bots:16", [](benchmark::State& state) {
        Cycles(state, StartGame(MakeOpenGrid(64, 48), InProcessBots(16, &IdleBot), QuietRenderer()));
    });
    book.Add({"headless match, 16 idle bots, 64x48, sandboxed", "SandboxedMatch/bots:16" + wallClock,
              "InProcessMatch/bots:16" + wallClock, 0.0, false, "cycles"});
}

}  // namespace VK::Bench

// What running a bot in a process of its own costs: one call handed over and back, and a
// headless match of idle bots, each beside the same work with the bots in the host.
// Sandboxed figures are wall-clock time: the host waits for another process.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "BenchMaps.h"
#include "InProcessGame.h"
#include "Registration.h"
#include "sandbox/channel/Futex.h"
#include "setup/Plugins.h"

namespace VK::Bench {

namespace {

std::unique_ptr<CBot> SandboxedBot(int32_t team) {
    Sandbox::SSandboxSettings settings;
    settings.enabled = true;
    settings.helper = SANDBOX_HELPER;
    return FinishSandboxedBot(StartSandboxedBot(team == TEAM_BLUE ? IDLE_BLUE_BOT : IDLE_RED_BOT, settings));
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

void WaitMicroseconds(int microseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// The in-process call followed by a wait of 10 us: the sandboxed call's target.
void CallPlusTenMicroseconds(benchmark::State& state, std::unique_ptr<CGame> game) {
    CBot& bot = *game->Bots().front();
    for (auto _ : state) {
        SGameAccess::CallBot(*game, bot);
        WaitMicroseconds(10);
    }
}

// A second process that answers hand-overs on a shared word, as the helper does (it sleeps
// on the word; the caller looks at the word `spinRounds` times, then sleeps too): one futex
// hand-over there and back, nothing else of the sandbox.
class CHandOverPartner {
public:
    explicit CHandOverPartner(int spinRounds) : spinRounds(spinRounds) {
        void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return;
        words = static_cast<std::atomic<uint32_t>*>(page);
        child = fork();
        if (child != 0) return;
        for (;;) {
            const uint32_t seen = words[0].load(std::memory_order_acquire);
            if (seen != 1) {
                Sandbox::FutexWait(words[0], seen, -1);
                continue;
            }
            words[0].store(2, std::memory_order_seq_cst);
            if (words[1].load(std::memory_order_seq_cst)) Sandbox::FutexWake(words[0]);
        }
    }
    ~CHandOverPartner() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (words) munmap(words, 4096);
    }
    bool Ready() const { return child > 0; }

    void HandOver() {
        words[0].store(1, std::memory_order_seq_cst);
        Sandbox::FutexWake(words[0]);
        for (int round = 0; round < spinRounds; ++round)
            if (words[0].load(std::memory_order_acquire) == 2) return;
        words[1].store(1, std::memory_order_seq_cst);
        while (words[0].load(std::memory_order_seq_cst) != 2) Sandbox::FutexWait(words[0], 1, -1);
        words[1].store(0, std::memory_order_relaxed);
    }

private:
    const int spinRounds;
    std::atomic<uint32_t>* words = nullptr;
    pid_t child = -1;
};

// The caller's look at the word before it sleeps: a few thousand loads, about a microsecond,
// which a wake-up on another CPU does not come within.
constexpr int briefLook = 2000;

// The in-process call followed by one futex hand-over to another process and back, and then
// a wait of `extraUs`.
void CallPlusHandOver(benchmark::State& state, std::unique_ptr<CGame> game, int extraUs) {
    CHandOverPartner partner(briefLook);
    if (!partner.Ready()) return state.SkipWithError("no second process");
    CBot& bot = *game->Bots().front();
    for (auto _ : state) {
        SGameAccess::CallBot(*game, bot);
        partner.HandOver();
        if (extraUs) WaitMicroseconds(extraUs);
    }
}

void Cycles(benchmark::State& state, std::unique_ptr<CGame> game) {
    if (game->Bots().empty()) return state.SkipWithError("no bot: is varnok-bot-sandbox built?");
    for (auto _ : state) benchmark::DoNotOptimize(game->Update());
}

// The in-process cycle followed, for every bot, by one futex round trip between two processes
// that both sleep on the word (the caller does not look before it sleeps): per bot call, what
// a process boundary costs on this machine at the least.
void CyclesPlusRoundTrips(benchmark::State& state, std::unique_ptr<CGame> game) {
    CHandOverPartner partner(0);
    if (!partner.Ready()) return state.SkipWithError("no second process");
    const size_t calls = game->Bots().size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(game->Update());
        for (size_t call = 0; call < calls; ++call) partner.HandOver();
    }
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
    // The limit: the one hand-over no process boundary can avoid. Where it alone takes more
    // than 10 us (a loaded or virtual machine), the figure above cannot be met; the next one
    // says whether the sandbox's own part (the copy into shared memory, the helper's signal
    // mask, the host's reads of the helper's threads and CPU clock) stays within 10 us.
    RegisterWallClock("InProcessCallPlusFutexHandOver/64x48", [](benchmark::State& state) {
        CallPlusHandOver(state, StartGame(MakeOpenGrid(64, 48), InProcessBots(2, &DoNothingBot), QuietRenderer()), 0);
    });
    book.Add({"sandboxed bot call, 64x48, against in-process + one futex hand-over between two processes",
              "SandboxedCall/64x48" + wallClock, "InProcessCallPlusFutexHandOver/64x48" + wallClock, 1.5, false, ""});
    RegisterWallClock("InProcessCallPlusFutexHandOverPlus10us/64x48", [](benchmark::State& state) {
        CallPlusHandOver(state, StartGame(MakeOpenGrid(64, 48), InProcessBots(2, &DoNothingBot), QuietRenderer()), 10);
    });
    book.Add({"sandboxed bot call, 64x48, against in-process + one futex hand-over + 10 us",
              "SandboxedCall/64x48" + wallClock, "InProcessCallPlusFutexHandOverPlus10us/64x48" + wallClock, 1.0, false,
              ""});

    RegisterWallClock("SandboxedMatch/bots:16", [](benchmark::State& state) {
        Cycles(state, StartGame(MakeOpenGrid(64, 48), SandboxedBots(16), QuietRenderer()));
    });
    RegisterWallClock("InProcessMatch/bots:16", [](benchmark::State& state) {
        Cycles(state, StartGame(MakeOpenGrid(64, 48), InProcessBots(16, &IdleBot), QuietRenderer()));
    });
    book.Add({"headless match, 16 idle bots, 64x48, sandboxed", "SandboxedMatch/bots:16" + wallClock,
              "InProcessMatch/bots:16" + wallClock, 0.0, false, "cycles"});
    // The limit of such a match: every bot call one round trip between two sleeping processes.
    RegisterWallClock("InProcessMatchPlusRoundTrips/bots:16", [](benchmark::State& state) {
        CyclesPlusRoundTrips(state, StartGame(MakeOpenGrid(64, 48), InProcessBots(16, &IdleBot), QuietRenderer()));
    });
    book.Add(
        {"headless match, 16 idle bots, 64x48, sandboxed, against in-process + a futex round trip per call between "
         "two sleeping processes",
         "SandboxedMatch/bots:16" + wallClock, "InProcessMatchPlusRoundTrips/bots:16" + wallClock, 1.5, false,
         "cycles"});
}

}  // namespace VK::Bench

// The match fingerprint a result file carries: whole cycles of a headless match with the
// fingerprint taken after each, against the same cycles without it.
#include <string>

#include "InProcessGame.h"
#include "Registration.h"
#include "record/Fingerprint.h"

namespace VK::Bench {

namespace {

void Cycles(benchmark::State& state, int32_t botCount, bool fingerprinted) {
    auto game = StartGame(MakeOpenGrid(64, 48), botCount, &IdleBot, QuietRenderer());
    CMatchFingerprint fingerprint;
    for (auto _ : state) {
        benchmark::DoNotOptimize(game->Update());
        if (fingerprinted) fingerprint.Add(*game);
    }
    benchmark::DoNotOptimize(fingerprint.Text());
}

}  // namespace

void RegisterFingerprint(CFigureBook& book) {
    for (const int32_t bots : {2, 16}) {
        const std::string count = std::to_string(bots);
        Register("FingerprintedCycle/bots:" + count, [bots](benchmark::State& state) { Cycles(state, bots, true); });
        Register("PlainCycle/bots:" + count, [bots](benchmark::State& state) { Cycles(state, bots, false); });
        book.Add({"cycle with match fingerprint, " + count + " idle bots", "FingerprintedCycle/bots:" + count,
                  "PlainCycle/bots:" + count, 1.05, false, ""});
    }
}

}  // namespace VK::Bench

// What recording a match costs: the same headless match of idle bots with and without a
// replay writer attached. The recorded match writes and flushes its file every cycle.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "InProcessGame.h"
#include "Registration.h"
#include "record/ReplayWriter.h"

namespace VK::Bench {

namespace {

constexpr int32_t side = 128;
constexpr int32_t botCount = 16;

void Match(benchmark::State& state, bool recorded) {
    std::string path = (std::filesystem::temp_directory_path() / "varnok-bench-XXXXXX").string();
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(descriptor);
    {
        auto game = StartGame(MakeOpenGrid(side, side), botCount, &IdleBot, QuietRenderer(),
                              recorded ? CReplayWriter::Open(path, "replay") : nullptr);
        for (auto _ : state) benchmark::DoNotOptimize(game->Update());
    }
    std::filesystem::remove(path);
}

}  // namespace

void RegisterRecording(CFigureBook& book) {
    Register("RecordedMatch/bots:16/128x128", [](benchmark::State& state) { Match(state, true); });
    Register("UnrecordedMatch/bots:16/128x128", [](benchmark::State& state) { Match(state, false); });
    book.Add({"cycle, 16 idle bots, 128x128, with GameReplay", "RecordedMatch/bots:16/128x128",
              "UnrecordedMatch/bots:16/128x128", 1.05, false, "cycles"});
}

}  // namespace VK::Bench

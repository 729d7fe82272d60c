// Replay files of real matches: the same seed and bots give the same bytes, and a host that
// is killed leaves a file that reads up to its last whole cycle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Arena.h"
#include "Exchange.h"
#include "record/ReplayReader.h"
#include "record/ReplayWriter.h"

namespace VK {
namespace {

namespace fs = std::filesystem;
using TestSupport::Arena;

// The shipped rules and maps, two sample bots and two starter bots, headless.
void SampleArena(Arena& arena, const std::string& map, const std::string& extra) {
    TestSupport::AddSampleArena(arena, 2);
    arena.Write("config.cfg", "GameSharedTime 0\nGameRenderingSpeed 0\nGameSeed 20260\nRenderers Renderers\n"
                              "Renderer Quiet\nRules Rules\nRule default\nBots Bots\nMaps Maps\nMap " + map +
                              "\nGameCycleLimit 3000\nGameReplay match.vrp\nGameResult result.json\n" + extra);
}

struct SSummary {
    size_t cycles = 0;  // cycle ends, cycle 0 included
    size_t botCalls = 0;
    bool ended = false;
};

SSummary Summarise(CReplayReader& reader) {
    SSummary summary;
    Replay::SRecord record;
    while (reader.Next(record)) {
        summary.cycles += std::holds_alternative<Replay::SCycleEnd>(record);
        summary.botCalls += std::holds_alternative<Replay::SBotCall>(record);
        summary.ended |= std::holds_alternative<Replay::SMatchEnd>(record);
    }
    return summary;
}

TEST(ReplayFile, SameSeedAndBotsGiveTheSameFilesOnEveryShippedMap) {
    for (const auto& entry : fs::directory_iterator(fs::path(ARENA_SOURCE_DIR) / "Maps")) {
        const std::string map = entry.path().stem().string();
        Arena first, second;
        SampleArena(first, map, "");
        SampleArena(second, map, "");
        ASSERT_EQ(first.Run().exitCode, 0) << map;
        ASSERT_EQ(second.Run().exitCode, 0) << map;
        const std::string replay = TestSupport::ReadFile(first.Path() + "/match.vrp");
        EXPECT_EQ(replay, TestSupport::ReadFile(second.Path() + "/match.vrp")) << map;
        EXPECT_EQ(TestSupport::ReadFile(first.Path() + "/result.json"), TestSupport::ReadFile(second.Path() + "/result.json")) << map;

        CReplayReader reader;
        ASSERT_TRUE(reader.Load(replay)) << reader.Error();
        const SSummary summary = Summarise(reader);
        EXPECT_TRUE(reader.Error().empty()) << map << ": " << reader.Error();
        EXPECT_FALSE(reader.Truncated()) << map;
        EXPECT_TRUE(summary.ended) << map;
        EXPECT_GT(summary.cycles, 2u) << map;
    }
}

TEST(ReplayFile, KilledHostLeavesAReadablePrefix) {
    Arena arena;
    SampleArena(arena, "duel", "");
    for (int i = 1; i <= 2; ++i) fs::remove(arena.Path() + "/Bots/starter-" + std::to_string(i) + ".so");
    arena.Copy(KILLER_BOT, "Bots/killer.so");
    const auto run = arena.Run();
    EXPECT_EQ(run.exitCode, -1);  // killed

    CReplayReader reader;
    ASSERT_TRUE(reader.Open(arena.Path() + "/match.vrp")) << reader.Error();
    const SSummary summary = Summarise(reader);
    EXPECT_TRUE(reader.Error().empty()) << reader.Error();
    EXPECT_TRUE(reader.Truncated());
    EXPECT_FALSE(summary.ended);
    // Cycle 0 and the five cycles before the killer's sixth turn.
    EXPECT_EQ(summary.cycles, 6u);
}

// The file as a killed host would leave it at each cycle's end: every cycle so far reads
// back, before and after the writer compresses what it had stored, and the finished file
// holds the whole match.
TEST(ReplayFile, ReadsUpToEveryCycleWhileBeingWritten) {
    const TestSupport::TempDir dir("varnok-writer");
    const fs::path path = dir / "match.vrp";
    auto writer = CReplayWriter::Create(path.string(), "GameReplay");
    ASSERT_TRUE(writer);
    Replay::SMatchInfo match;
    match.width = match.height = 4;
    match.cells.assign(16, 0);
    match.bots = {{1, "./Bots/a.so"}};
    writer->Match(match);
    writer->Started({{{0, "a", 1, 1, 1}}});
    Replay::SBotCall call;
    call.command = BOT_TURN;
    call.answerCommand = ACT_TALK;
    constexpr int64_t cycles = 3000;  // some hundred kilobytes: several compressed batches
    for (int64_t cycle = 0; cycle < cycles; ++cycle) {
        // Texts that differ from cycle to cycle, so that the stream does not shrink to nothing.
        call.answerText = "cycle " + std::to_string(cycle * 7919 % 100003) + std::string(static_cast<size_t>(cycle % 97), 'x');
        writer->BotCall(call);
        writer->CycleEnd({cycle, {{1, 1, 0, 1, 5, 3, Replay::EPlayerExit::inPlay}}, {}});
        if (cycle % 211 != 0 && cycle != cycles - 1) continue;
        CReplayReader reader;
        ASSERT_TRUE(reader.Open(path.string())) << reader.Error();
        const SSummary summary = Summarise(reader);
        ASSERT_TRUE(reader.Error().empty()) << "cycle " << cycle << ": " << reader.Error();
        EXPECT_EQ(summary.cycles, static_cast<size_t>(cycle + 1));
        EXPECT_EQ(summary.botCalls, static_cast<size_t>(cycle + 1));
    }
    writer->End({Replay::EResult::tie, true});
    writer.reset();
    CReplayReader reader;
    ASSERT_TRUE(reader.Open(path.string())) << reader.Error();
    const SSummary summary = Summarise(reader);
    EXPECT_TRUE(reader.Error().empty()) << reader.Error();
    EXPECT_FALSE(reader.Truncated());
    EXPECT_TRUE(summary.ended);
    EXPECT_EQ(summary.cycles, static_cast<size_t>(cycles));
    // Stored blocks were replaced by compressed ones.
    EXPECT_LT(fs::file_size(path), size_t{150} * 1024);
}

}  // namespace
}  // namespace VK

// GameSeed: the seed decides the shuffle and every draw after it, and a recorded match
// without one writes the clock's seed it took.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;
using Json = nlohmann::json;
using TestSupport::ReadFile;
using TestSupport::Repeat;

Json ReadResult(const Arena& arena) { return Json::parse(ReadFile(arena.Path() + "/result.json")); }

// Four bots that fire, step and throw, so that the order and the join values matter.
void Skirmish(Arena& arena, const std::string& extraConfig) {
    arena.WriteConfig("GameRandom 1\nGameSharedTime 0\nGameRenderingSpeed 0\n" + extraConfig);
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::standardRules);
    arena.Write("M/m.cfg", "Width 5\nHeight 3\nId 3\nB . . . R\n. . X . .\nB . . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\nMOVE 0 0 1 0\n" + Repeat("FIRE\n", 8));
    arena.AddBot("B/b.so", "B 512 bert\nMOVE 0 2 1 0\nGRENADE 2\n" + Repeat("FIRE\n", 8));
    arena.AddBot("B/c.so", "C 1024 carl\nMOVE 4 0 -1 0\n" + Repeat("FIRE\n", 8));
    arena.AddBot("B/d.so", "D 1024 dora\nMOVE 3 2 -1 0\n" + Repeat("MOVE 2 2 -1 0\n", 8));
}

TEST(Seed, SameSeedRepeatsTheMatchAndAnotherSeedChangesIt) {
    Arena first, second, other;
    Skirmish(first, "GameSeed 4000000000\nGameResult result.json\n");
    Skirmish(second, "GameSeed 4000000000\nGameResult result.json\n");
    Skirmish(other, "GameSeed 77\nGameResult result.json\n");
    const auto a = first.Run(), b = second.Run(), c = other.Run();
    ASSERT_EQ(a.exitCode, 0);
    EXPECT_NE(a.output.find(" - GameSeed : 4000000000\n"), std::string::npos) << a.output;
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(first.Trace(), second.Trace());
    EXPECT_EQ(ReadFile(first.Path() + "/result.json"), ReadFile(second.Path() + "/result.json"));
    EXPECT_EQ(ReadResult(first)["seed"], 4000000000u);
    // The join values are draws of the generator: another seed gives others.
    EXPECT_NE(first.Trace(), other.Trace());
    EXPECT_EQ(ReadResult(other)["seed"], 77);
}

TEST(Seed, UnseededGeneratorIsSeedOne) {
    // GameRandom 0 leaves the generator at its first state, which is what seed 1 sets.
    Arena unseeded, seeded;
    Skirmish(unseeded, "GameRandom 0\nGameResult result.json\n");
    Skirmish(seeded, "GameSeed 1\n");
    ASSERT_EQ(unseeded.Run().exitCode, 0);
    ASSERT_EQ(seeded.Run().exitCode, 0);
    EXPECT_EQ(unseeded.Trace(), seeded.Trace());
    EXPECT_EQ(ReadResult(unseeded)["seed"], 1);
}

TEST(Seed, ClockSeedOfARecordedMatchIsWrittenAndRepeatsIt) {
    Arena clock;
    Skirmish(clock, "GameResult result.json\n");
    ASSERT_EQ(clock.Run().exitCode, 0);
    const uint32_t seed = ReadResult(clock)["seed"];
    Arena again;
    Skirmish(again, "GameSeed " + std::to_string(seed) + "\n");
    ASSERT_EQ(again.Run().exitCode, 0);
    EXPECT_EQ(clock.Trace(), again.Trace());
}

TEST(Seed, BadValuesAreReportedAndIgnored) {
    for (const std::string value : {"-1", "4294967296", "12abc", ""}) {
        Arena arena;
        Skirmish(arena, "GameRandom 0\nGameSeed " + value + "\nGameResult result.json\n");
        const auto run = arena.Run();
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_NE(run.errors.find("GameSeed"), std::string::npos) << value;
        EXPECT_EQ(ReadResult(arena)["seed"], 1) << value;
    }
}

}  // namespace
}  // namespace VK

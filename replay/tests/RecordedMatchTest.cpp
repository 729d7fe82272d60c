// Seeded, bounded and summarised matches of the real Varnok: GameSeed, GameCycleLimit and
// the GameResult file.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;
using Json = nlohmann::json;

// GrenadeDamage 3, GrenadeArea 1, GrenadeDuration 2, BulletDamage 3, BotLife 5, BotGrenades 1, Chat 1
const std::string rules = TestSupport::standardRules;

using TestSupport::ReadFile;

// Every test here names its GameResult file result.json; an empty or malformed file makes
// Json::parse throw, which fails the test that reads it.
Json ReadResult(const Arena& arena) { return Json::parse(ReadFile(arena.Path() + "/result.json")); }

using TestSupport::Repeat;

// Four bots that fire, step and throw, so that the order and the join values matter.
void Skirmish(Arena& arena, const std::string& extraConfig) {
    // The caller's keys come after the fixed ones, so UnseededGeneratorIsSeedOne's GameRandom 0
    // follows GameRandom 1, and that test expects the later line to decide.
    arena.WriteConfig("GameRandom 1\nGameSharedTime 0\nGameRenderingSpeed 0\n" +
                                  extraConfig);
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", rules);
    // Two blue spawns in the left column and two red in the right, with a wall cell between them,
    // so four bots join, two per team.
    arena.Write("M/m.cfg", "Width 5\nHeight 3\nId 3\nB . . . R\n. . X . .\nB . . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\nMOVE 0 0 1 0\n" + Repeat("FIRE\n", 8));
    arena.AddBot("B/b.so", "B 512 bert\nMOVE 0 2 1 0\nGRENADE 2\n" + Repeat("FIRE\n", 8));
    arena.AddBot("B/c.so", "C 1024 carl\nMOVE 4 0 -1 0\n" + Repeat("FIRE\n", 8));
    arena.AddBot("B/d.so", "D 1024 dora\nMOVE 3 2 -1 0\n" + Repeat("MOVE 2 2 -1 0\n", 8));
}

// Two arenas with one seed must agree on the host's output, the plugin trace and the result file;
// a third seed must change the trace.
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
    // 4000000000 is above the largest int but fits in 32 unsigned bits, so it is compared as
    // unsigned.
    EXPECT_EQ(ReadResult(first)["seed"], 4000000000u);
    // The join values are draws of the generator: another seed gives others.
    EXPECT_NE(first.Trace(), other.Trace());
    EXPECT_EQ(ReadResult(other)["seed"], 77);
}

// The seeded arena writes no result file; only the unseeded one is read, and its seed must read 1.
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

// Without GameSeed and with Skirmish's GameRandom 1, the seed comes from the clock; the result
// file keeps it, and a second match run with that seed must give the same trace.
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

// Each value is unusable as a 32-bit seed: a negative number, 4294967296 (one past the largest),
// trailing letters, and an empty value. Each must raise an error that names GameSeed and leave the
// seed at 1, the seed GameRandom 0 gives.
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

// Two bots that wait longer than any limit below; bob quits in cycle 31.
void Standoff(Arena& arena, const std::string& limit) {
    // The limit is pasted in as written, so a caller can put more config lines after it, as
    // UnseededPath's test does with "3\nGameResult ...".
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\n"
                              "GameResult result.json\nGameCycleLimit " + limit + "\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", rules);
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 42\nB . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\n" + Repeat("WAIT\n", 40));
    arena.AddBot("B/b.so", "B 1024 bob\n" + Repeat("WAIT\n", 30));
}

TEST(CycleLimit, EndsABoundedMatchInATieAndTellsThePlugins) {
    // Both limits fall before cycle 31, when bob quits, so the limit ends the match in a tie.
    for (const int limit : {1, 7}) {
        Arena arena;
        Standoff(arena, std::to_string(limit));
        const auto run = arena.Run();
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.output.ends_with("\nCycle limit reached\n\nGAME OVER - TIE\n\nPress <return> to exit\n")) << run.output;
        const Json result = ReadResult(arena);
        EXPECT_EQ(result["cycles"], limit);
        EXPECT_EQ(result["result"], "tie");
        EXPECT_EQ(result["cycleLimitReached"], true);
        const auto trace = arena.Trace();
        // Alice must get exactly one cmd=3 call per cycle: with limit 7, seven such lines.
        EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const auto& l) { return l.find("A: n=") == 0 && l.find(" cmd=3 ") != std::string::npos; }), limit);
        // The end as after any result: the renderer stops, then each bot in play hears it.
        ASSERT_GE(trace.size(), 3u);
        // The last three plugin lines are the renderer's CMD 1 0 0 and then one cmd=7 call for
        // each of the two bots; map=42,4,1 matches the map file's Id 42, Width 4 and Height 1.
        EXPECT_EQ(trace[trace.size() - 3], "R: CMD 1 0 0");
        EXPECT_NE(trace[trace.size() - 2].find(" cmd=7 map=42,4,1 args=0,0,0,0,0,0,0"), std::string::npos);
        EXPECT_NE(trace[trace.size() - 1].find(" cmd=7 map=42,4,1 args=0,0,0,0,0,0,0"), std::string::npos);
    }
}

// Limit 0 means no limit. With limit 31, bob quits in cycle 31, so the win ends the match first:
// blue wins and cycleLimitReached stays false.
TEST(CycleLimit, ZeroOrAWinInTheLastCycleIsNoLimit) {
    for (const std::string limit : {"0", "31"}) {
        Arena arena;
        Standoff(arena, limit);
        const auto run = arena.Run();
        EXPECT_TRUE(run.output.ends_with("\nGAME OVER - BLUE TEAM WIN\n\nPress <return> to exit\n")) << limit << run.output;
        EXPECT_EQ(run.output.find("Cycle limit"), std::string::npos);
        EXPECT_EQ(ReadResult(arena)["cycleLimitReached"], false);
        EXPECT_EQ(ReadResult(arena)["cycles"], 31);
    }
}

// Expected fields of one bot in the result file. team is null for a rejected bot, and the test
// then also expects a null spawn.
struct SExpectedBot {
    const char* exit;
    Json team;
    int life, grenades, cycles, bullets, grenadesThrown, hits, kills, failures;
};

// One match: its map, the bot scripts, the overall result, its cycle count, and the expected bot
// entries keyed by the name the result file gives.
struct SResultCase {
    const char* what;
    std::string map;
    std::vector<std::string> bots;  // scripts, one bot file each
    const char* result;
    int cycles;
    std::map<std::string, SExpectedBot> expected;  // by name
};

void PrintTo(const SResultCase& c, std::ostream* out) { *out << c.what; }

class ResultFile : public ::testing::TestWithParam<SResultCase> {};

// Every result-file field is compared except spawn's value, which is only checked to be null
// exactly when the team is.
TEST_P(ResultFile, CountsWhatEveryBotDid) {
    const SResultCase& c = GetParam();
    Arena arena;
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameResult result.json\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", rules);
    arena.Write("M/m.cfg", c.map);
    // Scripts go to files in order: index 0 gives B/a.so, index 4 gives B/e.so.
    for (size_t i = 0; i < c.bots.size(); ++i) arena.AddBot("B/" + std::string(1, char('a' + i)) + ".so", c.bots[i]);
    ASSERT_EQ(arena.Run().exitCode, 0);

    const Json result = ReadResult(arena);
    EXPECT_EQ(result["version"], 1);
    EXPECT_EQ(result["result"], c.result);
    EXPECT_EQ(result["cycles"], c.cycles);
    EXPECT_EQ(result["error"], nullptr);
    EXPECT_EQ(result["map"]["file"], "M/m.cfg");
    EXPECT_EQ(result["rules"]["bulletDamage"], 3);
    ASSERT_EQ(result["bots"].size(), c.expected.size());
    for (const Json& bot : result["bots"]) {
        const std::string name = bot["name"];
        const auto wanted = c.expected.find(name);
        ASSERT_NE(wanted, c.expected.end()) << name;
        const SExpectedBot& e = wanted->second;
        EXPECT_EQ(bot["exit"], std::string(e.exit)) << name;
        EXPECT_EQ(bot["team"], e.team) << name;
        EXPECT_EQ(bot["spawn"].is_null(), e.team.is_null()) << name;
        EXPECT_EQ(bot["life"], e.life) << name;
        EXPECT_EQ(bot["grenades"], e.grenades) << name;
        EXPECT_EQ(bot["cycles"], e.cycles) << name;
        EXPECT_EQ(bot["bullets"], e.bullets) << name;
        EXPECT_EQ(bot["grenadesThrown"], e.grenadesThrown) << name;
        EXPECT_EQ(bot["hits"], e.hits) << name;
        EXPECT_EQ(bot["kills"], e.kills) << name;
        EXPECT_EQ(bot["failures"], e.failures) << name;
        EXPECT_EQ(bot["ms"], 0) << name;
        EXPECT_EQ(bot["reason"], nullptr) << name;
        EXPECT_TRUE(std::string(bot["file"]).starts_with("B/")) << name;
    }
}

// The numbers follow SExpectedBot's order. In the first case alice takes two bullets of
// BulletDamage 3 from BotLife 5, so 5 - 3 - 3 = -1, and bob has 2 bullets, 2 hits and 1 kill.
// Dave, who answers team 7, is expected under the empty name with life 0. In the second case bob
// keeps 5 - 3 = 2 life after alice's one grenade, and her grenades drop from 1 to 0.
INSTANTIATE_TEST_SUITE_P(
    Matches, ResultFile,
    ::testing::Values(
        // The shuffle (GameRandom 0) places e.so at (0, 0) and c.so at (0, 1) and leaves
        // a.so, the third blue bot, without a spawn. Bob turns, then shoots alice twice;
        // carol throws once and quits; dave answers a team that does not exist.
        SResultCase{"bullets, quit, failure, rejections",
                    "Width 4\nHeight 2\nId 1\nB . . R\nB . . .\n",
                    {"A 512 erin\nWAIT\n", "B 1024 bob\nMOVE 0 0 -1 0\nFIRE\nFIRE\n",
                     "C 512 carol\nTHROW\nQUIT\nWAIT\n", "D 7 dave\n", "E 512 alice\nWAIT\nWAIT\nWAIT\n"},
                    "red", 3,
                    {{"alice", {"killed", "blue", -1, 1, 3, 0, 0, 0, 0, 0}},
                     {"bob", {"alive", "red", 5, 1, 3, 2, 0, 2, 1, 0}},
                     {"carol", {"quit", "blue", 5, 1, 2, 0, 0, 0, 0, 1}},
                     {"", {"rejected", nullptr, 0, 0, 0, 0, 0, 0, 0, 0}},
                     {"erin", {"rejected", nullptr, 5, 1, 0, 0, 0, 0, 0, 0}}}},
        // Alice faces east and throws: the grenade lands three cells on and its blast
        // reaches bob two cycles later. Bob quits after four waits.
        SResultCase{"grenade hit counted for its thrower",
                    "Width 6\nHeight 1\nId 1\nB . . . . R\n",
                    {"A 512 alice\nMOVE 0 0 1 0\nGRENADE 3\nWAIT\nWAIT\nWAIT\n", "B 1024 bob\nWAIT\nWAIT\nWAIT\nWAIT\n"},
                    "blue", 5,
                    {{"alice", {"alive", "blue", 5, 0, 5, 0, 1, 1, 0, 0}},
                     {"bob", {"quit", "red", 2, 1, 5, 0, 0, 0, 0, 0}}}}));

// No map file is written, so setup fails. The host still exits 0 and writes a result: "none", the
// error text, a null map, zero cycles, and both bots listed.
TEST(ResultFileAfterSetup, FailedSetupSaysNoneAndWhy) {
    Arena arena;
    arena.WriteConfig("GameResult result.json\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", rules);
    arena.AddBot("B/a.so", "A 512 alice\n");
    arena.AddBot("B/b.so", "B 1024 bob\n");
    ASSERT_EQ(arena.Run().exitCode, 0);
    const Json result = ReadResult(arena);
    EXPECT_EQ(result["result"], "none");
    EXPECT_EQ(result["error"], "Could not load map");
    EXPECT_EQ(result["map"], nullptr);
    EXPECT_EQ(result["cycles"], 0);
    EXPECT_EQ(result["bots"].size(), 2u);
}

// The unwritable path is added as an extra line after the cycle limit. It must cost exactly one
// error line naming the path and change no plugin call. The only difference in the output is the
// settings line that reports the key.
TEST(ResultFileAfterSetup, UnwritablePathIsOneLineAndTheMatchRunsAsWithout) {
    for (const std::string key : {"GameResult", "GameReplay"}) {
        Arena with, without;
        Standoff(with, "3\n" + key + " no/such/folder/file");
        Standoff(without, "3");
        const auto a = with.Run(), b = without.Run();
        ASSERT_EQ(a.exitCode, 0);
        EXPECT_EQ(std::count(a.errors.begin(), a.errors.end(), '\n'), 1) << a.errors;
        EXPECT_NE(a.errors.find("no/such/folder/file"), std::string::npos) << a.errors;
        EXPECT_EQ(with.Trace(), without.Trace());
        std::string output = a.output;
        const std::string report = " - " + key + " : no/such/folder/file\n";
        ASSERT_NE(output.find(report), std::string::npos);
        output.erase(output.find(report), report.size());
        EXPECT_EQ(output, b.output);
    }
}

TEST(Quiet, HeadlessMatchPrintsOnlyTheHostsLines) {
    Arena quiet, recorded;
    for (Arena* arena : {&quiet, &recorded}) {
        Standoff(*arena, "3");
        arena->Write("config.cfg", ReadFile(arena->Path() + "/config.cfg") + "Renderer Quiet\n");
    }
    // Only the quiet arena gets the renderer file; both configs carry the same Renderer line.
    quiet.Copy(QUIET_RENDERER, "R/Quiet.so");
    const auto run = quiet.Run();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Using renderer : R/Quiet.so\n"), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with("\nCycle limit reached\n\nGAME OVER - TIE\n\nPress <return> to exit\n"));
    // Beyond the host's own lines, nothing may reach standard error.
    EXPECT_TRUE(run.errors.empty());
    // The bots see the same match as with a renderer that draws.
    ASSERT_EQ(recorded.Run().exitCode, 0);
    // Renderer calls start with "R: " and are dropped, so the two matches are compared by their
    // bot calls alone.
    auto botLines = [](const std::vector<std::string>& trace) {
        std::vector<std::string> lines;
        for (const auto& line : trace)
            if (line.rfind("R: ", 0) != 0) lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(botLines(quiet.Trace()), botLines(recorded.Trace()));
}

}  // namespace
}  // namespace VK

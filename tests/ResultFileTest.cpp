// GameResult: the JSON summary of a match, what every bot did in it, and what is written
// when the setup fails or the file cannot be.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;
using Json = nlohmann::json;

// Parses the arena's result.json; Json::parse throws if the file is empty, missing or not JSON,
// which fails the test that called it.
Json ReadResult(const Arena& arena) { return Json::parse(TestSupport::ReadFile(arena.Path() + "/result.json")); }

// The order of the fields is the order of the brace lists in the cases below: bob's {"alive",
// "red", 5, 1, 3, 2, 0, 2, 1, 0} reads life 5, one grenade, 3 cycles, 2 bullets, no throws, 2
// hits, 1 kill, no failures. A null team stands for a bot that was never placed.
struct SExpectedBot {
    const char* exit;
    Json team;
    int life, grenades, cycles, bullets, grenadesThrown, hits, kills, failures;
};

struct SResultCase {
    const char* what;
    std::string map;
    std::vector<std::string> bots;  // scripts, one bot file each
    const char* result;
    int cycles;
    std::map<std::string, SExpectedBot> expected;  // by name
};

// Lets gtest name a failing case by its description instead of dumping the struct's bytes.
void PrintTo(const SResultCase& c, std::ostream* out) { *out << c.what; }

class ResultFile : public ::testing::TestWithParam<SResultCase> {};

// GameRandom 0 and GameSharedTime 0 fix the shuffle and give every bot one turn a cycle, so the
// counts in each case are the same on every run.
TEST_P(ResultFile, CountsWhatEveryBotDid) {
    const SResultCase& c = GetParam();
    Arena arena;
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameResult result.json\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::standardRules);
    arena.Write("M/m.cfg", c.map);
    for (size_t i = 0; i < c.bots.size(); ++i) arena.AddBot("B/" + std::string(1, char('a' + i)) + ".so", c.bots[i]);
    ASSERT_EQ(arena.Run().exitCode, 0);

    const Json result = ReadResult(arena);
    EXPECT_EQ(result["version"], 1);
    EXPECT_EQ(result["result"], c.result);
    EXPECT_EQ(result["cycles"], c.cycles);
    EXPECT_EQ(result["error"], nullptr);
    EXPECT_EQ(result["map"]["file"], "M/m.cfg");
    EXPECT_EQ(result["rules"]["bulletDamage"], 3);
    // The count check together with the lookup by name means every reported bot must be expected
    // and none may be left over; the rejected bot with no name is looked up under "".
    ASSERT_EQ(result["bots"].size(), c.expected.size());
    for (const Json& bot : result["bots"]) {
        const std::string name = bot["name"];
        const auto wanted = c.expected.find(name);
        ASSERT_NE(wanted, c.expected.end()) << name;
        const SExpectedBot& e = wanted->second;
        EXPECT_EQ(bot["exit"], std::string(e.exit)) << name;
        EXPECT_EQ(bot["team"], e.team) << name;
        // A bot has a spawn exactly when it has a team, so the rejected bots carry neither.
        EXPECT_EQ(bot["spawn"].is_null(), e.team.is_null()) << name;
        EXPECT_EQ(bot["life"], e.life) << name;
        EXPECT_EQ(bot["grenades"], e.grenades) << name;
        EXPECT_EQ(bot["cycles"], e.cycles) << name;
        EXPECT_EQ(bot["bullets"], e.bullets) << name;
        EXPECT_EQ(bot["grenadesThrown"], e.grenadesThrown) << name;
        EXPECT_EQ(bot["hits"], e.hits) << name;
        EXPECT_EQ(bot["kills"], e.kills) << name;
        EXPECT_EQ(bot["failures"], e.failures) << name;
        // With shared time off, every bot is required to report 0 ms and no reason.
        EXPECT_EQ(bot["ms"], 0) << name;
        EXPECT_EQ(bot["reason"], nullptr) << name;
        EXPECT_TRUE(std::string(bot["file"]).starts_with("B/")) << name;
    }
}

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
                    "red",
                    3,
                    {{"alice", {"killed", "blue", -1, 1, 3, 0, 0, 0, 0, 0}},
                     {"bob", {"alive", "red", 5, 1, 3, 2, 0, 2, 1, 0}},
                     {"carol", {"quit", "blue", 5, 1, 2, 0, 0, 0, 0, 1}},
                     {"", {"rejected", nullptr, 0, 0, 0, 0, 0, 0, 0, 0}},
                     {"erin", {"rejected", nullptr, 5, 1, 0, 0, 0, 0, 0, 0}}}},
        // Alice faces east and throws: the grenade lands three cells on and its blast
        // reaches bob two cycles later. Bob quits after four waits.
        SResultCase{
            "grenade hit counted for its thrower",
            "Width 6\nHeight 1\nId 1\nB . . . . R\n",
            {"A 512 alice\nMOVE 0 0 1 0\nGRENADE 3\nWAIT\nWAIT\nWAIT\n", "B 1024 bob\nWAIT\nWAIT\nWAIT\nWAIT\n"},
            "blue",
            5,
            {{"alice", {"alive", "blue", 5, 0, 5, 0, 1, 1, 0, 0}}, {"bob", {"quit", "red", 2, 1, 5, 0, 0, 0, 0, 0}}}}));

// No map file is written, so the setup stops at loading the map. The run still exits 0, and the
// result records "none", the error and a null map, with no cycles played. Both bots are still
// listed.
TEST(ResultFileAfterSetup, FailedSetupSaysNoneAndWhy) {
    Arena arena;
    arena.WriteConfig("GameResult result.json\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::standardRules);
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

// The check runs once for each of the two keys. A path inside a folder that does not exist must
// yield exactly one error line that names it. The bots' trace must match a run without the key,
// and so must the output once the line that reports the key is taken out.
TEST(ResultFileAfterSetup, UnwritablePathIsOneLineAndTheMatchRunsAsWithout) {
    for (const std::string key : {"GameResult", "GameReplay"}) {
        Arena with, without;
        TestSupport::AddStandoff(with, "3\n" + key + " no/such/folder/file");
        TestSupport::AddStandoff(without, "3");
        const auto a = with.Run(), b = without.Run();
        ASSERT_EQ(a.exitCode, 0);
        EXPECT_EQ(std::count(a.errors.begin(), a.errors.end(), '\n'), 1) << a.errors;
        EXPECT_NE(a.errors.find("no/such/folder/file"), std::string::npos) << a.errors;
        EXPECT_EQ(with.Trace(), without.Trace());
        std::string output = a.output;
        const std::string report = " - " + key + " : no/such/folder/file\n";
        ASSERT_NE(output.find(report), std::string::npos);
        // Only the first occurrence of the report line is removed; a second one would make the
        // outputs differ.
        output.erase(output.find(report), report.size());
        EXPECT_EQ(output, b.output);
    }
}

}  // namespace
}  // namespace VK

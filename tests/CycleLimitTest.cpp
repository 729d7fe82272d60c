// GameCycleLimit: a match still undecided after N cycles ends in a tie, told as any
// result is.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;
using Json = nlohmann::json;

// Json::parse throws on a missing or malformed result.json, so such a run fails the test with an
// exception rather than with an expectation.
Json ReadResult(const Arena& arena) { return Json::parse(TestSupport::ReadFile(arena.Path() + "/result.json")); }

TEST(CycleLimit, EndsABoundedMatchInATieAndTellsThePlugins) {
    // Limit 1 is the smallest that still ends the match, and 7 ends it partway. Each limit gets a
    // fresh Arena, and AddStandoff takes the limit as text.
    for (const int limit : {1, 7}) {
        Arena arena;
        TestSupport::AddStandoff(arena, std::to_string(limit));
        const auto run = arena.Run();
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.output.ends_with("\nCycle limit reached\n\nGAME OVER - TIE\n\nPress <return> to exit\n"))
            << run.output;
        const Json result = ReadResult(arena);
        EXPECT_EQ(result["cycles"], limit);
        EXPECT_EQ(result["result"], "tie");
        EXPECT_EQ(result["cycleLimitReached"], true);
        const auto trace = arena.Trace();
        // Only lines that start with "A: n=" and carry " cmd=3 " count, so bot A must have had
        // exactly one such call per cycle: limit 7 gives seven lines.
        EXPECT_EQ(
            std::count_if(trace.begin(), trace.end(),
                          [](const auto& l) { return l.find("A: n=") == 0 && l.find(" cmd=3 ") != std::string::npos; }),
            limit);
        // The end as after any result: the renderer stops, then each bot in play hears it.
        ASSERT_GE(trace.size(), 3u);
        // The last three lines are read from the end. The two bot lines match the same text, so
        // either bot may be told first.
        EXPECT_EQ(trace[trace.size() - 3], "R: CMD 1 0 0");
        EXPECT_NE(trace[trace.size() - 2].find(" cmd=7 map=42,4,1 args=0,0,0,0,0,0,0"), std::string::npos);
        EXPECT_NE(trace[trace.size() - 1].find(" cmd=7 map=42,4,1 args=0,0,0,0,0,0,0"), std::string::npos);
    }
}

// "0" turns the limit off. With "31" the standoff is still won by blue in cycle 31, the last one
// allowed, so a win in that cycle is reported as the win and not as the limit.
TEST(CycleLimit, ZeroOrAWinInTheLastCycleIsNoLimit) {
    for (const std::string limit : {"0", "31"}) {
        Arena arena;
        TestSupport::AddStandoff(arena, limit);
        const auto run = arena.Run();
        EXPECT_TRUE(run.output.ends_with("\nGAME OVER - BLUE TEAM WIN\n\nPress <return> to exit\n"))
            << limit << run.output;
        EXPECT_EQ(run.output.find("Cycle limit"), std::string::npos);
        EXPECT_EQ(ReadResult(arena)["cycleLimitReached"], false);
        EXPECT_EQ(ReadResult(arena)["cycles"], 31);
    }
}

}  // namespace
}  // namespace VK

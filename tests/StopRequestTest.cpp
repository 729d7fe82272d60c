// GameStopRequest: SIGTERM to the host ends the match at the next point between bot calls,
// with the result written and marked stopped, each side's time in its bots' calls in it.
// Without the key SIGTERM ends the host as it always did.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;

// Blue "slow" takes 200 ms over each of its 50 turns, red "waiter" answers at once: the
// match would take ten seconds.
void Build(Arena& arena, const std::string& settings) {
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\nGameResult result.json\n" + settings);
    arena.AddSilentRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::standardRules);
    arena.Write("M/m.cfg", "Width 5\nHeight 1\nId 5\nB . . . R\n");
    arena.AddBot("B/a.so", "S 512 slow\n" + TestSupport::Repeat("SLEEP 200\n", 50));
    arena.AddBot("B/b.so", "W 1024 waiter\n" + TestSupport::Repeat("WAIT\n", 50));
}

// Into the match: the slow bot has had some of its turns (and its rules, join and placing).
bool SlowBotCalled(const Arena& arena, size_t calls) {
    size_t seen = 0;
    for (const std::string& line : arena.Trace()) seen += line.starts_with("S: ");
    return seen >= calls;
}

TEST(StopRequest, EndsTheMatchBetweenCallsWithTheResultWritten) {
    for (const char* settings : {"GameStopRequest 1\n", "GameStopRequest 1\nBotSandbox 1\nBotAppendFiles trace.log\nBotTimeLimit 1000\n"}) {
        Arena arena;
        Build(arena, settings);
        const TestSupport::SRunResult run = arena.RunAndTerminate([&] { return SlowBotCalled(arena, 8); }, 30);
        ASSERT_FALSE(run.timedOut) << settings;
        EXPECT_EQ(run.exitCode, 0) << settings << run.errors;
        EXPECT_NE(run.output.find("\nMatch stopped\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("GAME OVER"), std::string::npos) << run.output;

        const auto result = nlohmann::json::parse(TestSupport::ReadFile(arena.Path() + "/result.json"));
        EXPECT_EQ(result["result"], "none") << settings;
        EXPECT_EQ(result["error"], nullptr) << settings;
        EXPECT_GT(result["cycles"].get<int>(), 0) << settings;
        EXPECT_LT(result["cycles"].get<int>(), 20) << settings;
        EXPECT_EQ(result["bots"].size(), 2u) << settings;
        const auto& stopped = result["stopped"];
        ASSERT_TRUE(stopped.is_object()) << result.dump();
        // About 200 ms a turn against next to nothing.
        EXPECT_GE(stopped["blueMs"].get<uint64_t>(), 600u) << stopped.dump();
        EXPECT_LT(stopped["redMs"].get<uint64_t>(), stopped["blueMs"].get<uint64_t>() / 4) << stopped.dump();
        // The request nearly always comes while the slow bot sleeps; never in the other's call.
        if (!stopped["calling"].is_null()) {
            EXPECT_EQ(stopped["calling"]["name"], "slow") << stopped.dump();
            EXPECT_EQ(stopped["calling"]["team"], "blue") << stopped.dump();
            EXPECT_EQ(stopped["calling"]["file"], "B/a.so") << stopped.dump();
        }
        EXPECT_TRUE(TestSupport::ProcessesIn(arena.Path()).empty()) << settings;
    }
}

TEST(StopRequest, WithoutTheKeySigtermEndsTheHostAsBefore) {
    Arena arena;
    Build(arena, "");
    const TestSupport::SRunResult run = arena.RunAndTerminate([&] { return SlowBotCalled(arena, 8); }, 30);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, -1);  // died of the signal
    EXPECT_EQ(run.output.find("Match stopped"), std::string::npos) << run.output;
    EXPECT_EQ(TestSupport::ReadFile(arena.Path() + "/result.json"), "");
}

}  // namespace
}  // namespace VK

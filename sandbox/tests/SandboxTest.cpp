// Bots that crash, hang, exhaust their memory or try to get out, each in a whole match with
// BotSandbox 1: the bot alone leaves, with the failure message and one line saying why,
// the match goes on to its result, and no process of it is left.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;
using TestSupport::ProcessesIn;

std::string Waits(int count) { return TestSupport::Repeat("WAIT\n", count); }

// A 5 x 2 arena: the hostile bot blue at (0, 0), a blue waiter at (0, 1), a red bot at
// (4, 0) that plays `redScript`. One bullet kills.
void Build(Arena& arena, const std::string& hostileScript, const std::string& redScript, bool withWaiter,
           int timeLimitMs = 1000) {
    arena.WriteConfig(
        "GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\nBotSandbox 1\nBotAppendFiles trace.log\nBotTimeLimit " +
        std::to_string(timeLimitMs) + "\nBotMemoryLimit 64\nGameResult result.json\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::RulesWith({{"GrenadeArea", 2}, {"BotLife", 3}, {"BotGrenades", 5}}));
    arena.Write("M/m.cfg", "Width 5\nHeight 2\nId 5\nB . . . R\nB . . . .\n");
    // With these names the hostile bot joins first and comes first in the turn order.
    arena.AddBot("B/b.so", "H 512 hostile\n" + hostileScript);
    if (withWaiter) arena.AddBot("B/a.so", "W 512 waiter\n" + Waits(12));
    arena.AddBot("B/c.so", "O 1024 observer\n" + redScript);
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

struct FailureCase {
    const char* what;
    std::string hostileScript;
    std::string reason;      // in the standard error line
    std::string command;     // the call it failed in
    int code;                // its code
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

// Under the sanitizers a scripted bot's stray store is stopped by their checks before it
// faults, so the process ends another way than by SIGSEGV.
#ifdef VARNOK_SANITIZED
#define SKIP_SEGFAULT_WHEN_SANITIZED() GTEST_SKIP() << "sanitizers stop the stray store before it faults"
#else
#define SKIP_SEGFAULT_WHEN_SANITIZED() (void)0
#endif

class FailingBot : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailingBot, LeavesAloneAndTheOtherTeamWins) {
    if (GetParam().hostileScript.find("CRASH") != std::string::npos) SKIP_SEGFAULT_WHEN_SANITIZED();
#if defined(__SANITIZE_ADDRESS__)
    if (GetParam().reason == "memory limit") GTEST_SKIP() << "no address space limit under AddressSanitizer";
#endif
    Arena arena;
    // Filling the memory takes a while on a busy machine: it must not run into the time limit.
    const bool fillsMemory = GetParam().reason == "memory limit";
    Build(arena, GetParam().hostileScript, Waits(30), false, fillsMemory ? 30000 : 1000);
    const auto result = arena.Run("", 60);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("\nGAME OVER - RED TEAM WIN\n"), std::string::npos) << result.output;
    EXPECT_EQ(Matching(Lines(result.errors), "bot ").size(), 1u) << result.errors;
    EXPECT_NE(result.errors.find("bot hostile (B/b.so) failed with " + GetParam().reason + " in " + GetParam().command + "\n"),
              std::string::npos)
        << result.errors;

    const auto trace = arena.Trace();
    EXPECT_EQ(Matching(trace, "R: TEXT 0 0 [hostile BOT CAUSED AN UNKNOWN ERROR]").size(), 1u);
    // No call after the failure: not even BOT_DEAD or the final BOT_TOUCHED.
    EXPECT_NE(Matching(trace, "H: n=").back().find(" cmd=" + std::to_string(GetParam().code) + " "), std::string::npos);
    EXPECT_TRUE(Matching(trace, "cmd=6").empty());
    // The red bot played on after the failure: its last turns are not cut short.
    EXPECT_GE(Matching(trace, "O: n=").size(), 5u);
    EXPECT_EQ(ProcessesIn(arena.Path()), std::vector<std::string>{});

    // The result file names the reason.
    const std::string json = TestSupport::ReadFile(arena.Path() + "/result.json");
    EXPECT_NE(json.find("\"name\": \"hostile\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"exit\": \"failed\",\n      \"reason\": \"" + GetParam().reason + "\""), std::string::npos) << json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingBot,
    ::testing::Values(FailureCase{"SegfaultAtTurn3", "WAIT\nWAIT\nCRASH\n", "SIGSEGV", "BOT_TURN", 3},
                      FailureCase{"RaisesSegfault", "RAISE 11\n", "SIGSEGV", "BOT_TURN", 3},
                      FailureCase{"Aborts", "WAIT\nRAISE 6\n", "SIGABRT", "BOT_TURN", 3},
                      FailureCase{"EndlessLoop", "WAIT\nLOOP\n", "time limit", "BOT_TURN", 3},
                      FailureCase{"SleepBeyondTheLimit", "SLEEP 5000\n", "time limit", "BOT_TURN", 3},
                      FailureCase{"MallocBomb", "BOMB\n", "memory limit", "BOT_TURN", 3},
                      FailureCase{"NewBomb", "NEWBOMB\n", "memory limit", "BOT_TURN", 3},
                      FailureCase{"ExitInACall", "WAIT\nEXIT\n", "exit status 0", "BOT_TURN", 3},
                      FailureCase{"SegfaultWhenPlaced", "ON 2 CRASH\nWAIT\n", "SIGSEGV", "BOT_PLACED", 2}),
    [](const auto& info) { return std::string(info.param.what); });

// Each is the first process of a PID namespace of its own: it sees no other.
TEST(Sandbox, EachBotRunsInAProcessOfItsOwn) {
    Arena arena;
    Build(arena, "PID\n", "PID\n", true);
    ASSERT_EQ(arena.Run("", 20).exitCode, 0);
    const auto trace = arena.Trace();
    EXPECT_EQ(Matching(trace, "H: pid=1 ").size(), 1u);
    EXPECT_EQ(Matching(trace, "O: pid=1 ").size(), 1u);
}

// A listener that crashes while hearing talk leaves; the listeners after it still hear it.
TEST(Sandbox, CrashWhileListeningLeavesTheRelayWhole) {
    SKIP_SEGFAULT_WHEN_SANITIZED();
    Arena arena;
    Build(arena, "ON 5 CRASH\n" + Waits(20), "TALK hello\n" + Waits(30), true);
    const auto result = arena.Run("", 20);
    ASSERT_FALSE(result.timedOut);
    EXPECT_NE(result.errors.find("bot hostile (B/b.so) failed with SIGSEGV in BOT_TALK"), std::string::npos)
        << result.errors;
    const auto trace = arena.Trace();
    EXPECT_EQ(Matching(trace, "cmd=5 ").size(), 3u);  // observer, hostile, waiter
    EXPECT_EQ(Matching(trace, "W: n=4 cmd=5 ").size(), 1u);
    EXPECT_NE(result.output.find("\nGAME OVER - RED TEAM WIN\n"), std::string::npos) << result.output;
}

// A bot that crashes while a bullet kills it dies once: its team loses one bot, not two.
TEST(Sandbox, CrashWhenKilledCountsOnce) {
    SKIP_SEGFAULT_WHEN_SANITIZED();
    Arena arena;
    Build(arena, "ON 7 CRASH\n" + Waits(20), "MOVE 4 0 -1 0\nFIRE\n" + Waits(30), true);
    const auto result = arena.Run("", 20);
    ASSERT_FALSE(result.timedOut);
    EXPECT_NE(result.errors.find("failed with SIGSEGV in BOT_TOUCHED"), std::string::npos) << result.errors;
    const auto trace = arena.Trace();
    EXPECT_EQ(Matching(trace, "[hostile died]").size(), 1u);
    // The waiter plays all its turns, then quits: the end comes from its quitting.
    EXPECT_EQ(Matching(trace, "W: n=").size(), 3u + 13u + 1u);
    EXPECT_NE(result.output.find("\nGAME OVER - RED TEAM WIN\n"), std::string::npos) << result.output;
}

// Output, trace and result of a lively match are the same whether the bots run in the host
// or each in its own process, bot output interleaved with the host's included.
TEST(Sandbox, SameMatchInTheHostAndSandboxed) {
    std::string outputs[2], traces[2];
    for (const bool sandboxed : {false, true}) {
        Arena arena;
        arena.WriteConfig(std::string("GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\nBotSandbox ") +
                          (sandboxed ? "1\nBotAppendFiles trace.log" : "0") + "\n");
        arena.AddRenderer("R/r.so");
        arena.Write("Ru/x.cfg", TestSupport::RulesWith({{"GrenadeDamage", 1}, {"GrenadeArea", 2}, {"BulletDamage", 1},
                                                        {"BotLife", 4}, {"BotGrenades", 5}}));
        arena.Write("M/m.cfg", "Width 5\nHeight 2\nId 5\nB . . . R\nB . . . .\n");
        arena.AddBot("B/a.so", "H 512 hostile\nPRINT hello\nMOVE 1 0 1 0\nFIRE\nTALK hi all\nTHROW\nGRENADE 2\nGARBAGE\n"
                               "PRINT again\nFIRE\nFIRE\n");
        arena.AddBot("B/b.so", "W 512 waiter\nTEAMTALK psst\nLONGTALK\nWAIT\nRANDOM\nSEED 3\nRANDOM\nRANDOM\n");
        arena.AddBot("B/c.so", "O 1024 observer\nMOVE 4 0 -1 0\nPRINT shooting\nFIRE\nFIRE\nGRENADE 1\nFIRE\nFIRE\nFIRE\n");
        const auto result = arena.Run("", 30);
        ASSERT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.errors, "");
        outputs[sandboxed] = result.output;
        for (const std::string& line : arena.Trace()) traces[sandboxed] += line + "\n";
    }
    // Only the report of the keys themselves differs (and is left out under VARNOK_EXTRA_CONFIG).
    for (std::string& output : outputs)
        for (const char* report : {" - BotSandbox : 0\n", " - BotSandbox : 1\n", " - BotAppendFiles : trace.log\n"})
            if (const size_t at = output.find(report); at != std::string::npos) output.erase(at, strlen(report));
    EXPECT_NE(outputs[0].find("hello\n"), std::string::npos) << outputs[0];
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(traces[1], traces[0]);
}

// In the host this library would take the host down before the match; here it is no bot.
TEST(Sandbox, LibraryCrashingAtLoadIsLeftOut) {
    Arena arena;
    Build(arena, "WAIT\nQUIT\n", Waits(30), false);
    arena.Copy(CRASH_ON_LOAD_BOT, "B/0.so");
    const auto result = arena.Run("", 20);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.errors, "bot library B/0.so left out: failed while loading: SIGSEGV\n");
    EXPECT_NE(result.output.find("Bots list  : 00 01 \n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nGAME OVER - RED TEAM WIN\n"), std::string::npos) << result.output;
    EXPECT_EQ(ProcessesIn(arena.Path()), std::vector<std::string>{});
}

// The helpers of a folder load side by side, but what the host says of each failure comes
// in the folder's order, and the bots that load get the ids of one loaded after another.
TEST(Sandbox, HelpersLoadTogetherAndAreReportedInOrder) {
    Arena arena;
    Build(arena, "WAIT\nQUIT\n", Waits(30), false);
    arena.Copy(CRASH_ON_LOAD_BOT, "B/0.so");
    arena.Write("B/1.so", "not a library\n");
    arena.Copy(CRASH_ON_LOAD_BOT, "B/2.so");
    const auto result = arena.Run("", 20);
    ASSERT_FALSE(result.timedOut);
    const auto lines = Lines(result.errors);
    ASSERT_EQ(lines.size(), 3u) << result.errors;
    EXPECT_EQ(lines[0], "bot library B/0.so left out: failed while loading: SIGSEGV");
    EXPECT_EQ(lines[1].rfind("bot library B/1.so could not be loaded: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "bot library B/2.so left out: failed while loading: SIGSEGV");
    EXPECT_NE(result.output.find(" - B/0.so\n - B/1.so\n - B/2.so\n - B/b.so\n - B/c.so\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Bots list  : 00 01 \n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nGAME OVER - RED TEAM WIN\n"), std::string::npos) << result.output;
    EXPECT_EQ(ProcessesIn(arena.Path()), std::vector<std::string>{});
}

TEST(Sandbox, LimitsBelowOneKeepTheirDefault) {
    Arena arena;
    Build(arena, "WAIT\nQUIT\n", Waits(30), false);
    arena.WriteConfig("GameRandom 0\nBotSandbox 1\nBotTimeLimit 0\nBotMemoryLimit -5\n");
    const auto result = arena.Run("", 20);
    EXPECT_NE(result.output.find(" - BotTimeLimit : 0\n - BotMemoryLimit : -5\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.errors, "BotTimeLimit must be 1 or more; keeping 1000\nBotMemoryLimit must be 1 or more; keeping 1024\n");
    EXPECT_NE(result.output.find("\nGAME OVER - RED TEAM WIN\n"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace VK

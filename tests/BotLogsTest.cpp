// BotLogs DIR: each bot's standard output and error, during its calls, in DIR/FILE.log with
// the cycle before each line; the host's standard output stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;

const std::string rules = TestSupport::standardRules;

void Build(Arena& arena, const std::string& extraConfig) {
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\n" +
                                  extraConfig);
    arena.AddRenderer("R/rec.so");
    arena.Write("Ru/x.cfg", rules);
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 1\nB . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\nPRINT hello from alice\nEPRINT alice complains\nWAIT\nPRINT bye\n");
    arena.AddBot("B/sub/b.so", "B 1024 bob\nEPRINT bob here\nWAIT\nWAIT\nWAIT\nWAIT\n");
}

using TestSupport::ReadFile;

std::string WithoutLine(std::string text, const std::string& line) {
    const size_t at = text.find(line);
    return at == std::string::npos ? text : text.erase(at, line.size());
}

TEST(BotLogs, EachBotsOutputGoesToItsLogWithTheCycle) {
    Arena plain, logged;
    Build(plain, "");
    Build(logged, "BotLogs logs/run1\n");
    const auto before = plain.Run("\n", 30);
    const auto after = logged.Run("\n", 30);
    EXPECT_EQ(after.exitCode, 0);
    // Without the key the bots' lines land on the host's streams, as they always did.
    EXPECT_NE(before.output.find("hello from alice\n"), std::string::npos) << before.output;
    // With it the host's output is what it would be if the bots had said nothing.
    std::string quiet = before.output;
    for (const char* line : {"hello from alice\n", "bye\n"}) quiet = WithoutLine(quiet, line);
    EXPECT_EQ(WithoutLine(after.output, " - BotLogs : logs/run1\n"), quiet);
    EXPECT_EQ(after.errors, "");
    EXPECT_EQ(ReadFile(logged.Path() + "/logs/run1/a.so.log"),
              "cycle 1: hello from alice\ncycle 2: alice complains\ncycle 4: bye\n");
    EXPECT_EQ(ReadFile(logged.Path() + "/logs/run1/b.so.log"), "cycle 1: bob here\n");
    EXPECT_EQ(plain.Trace(), logged.Trace());
}

TEST(BotLogs, AnUnusableDirectoryIsReportedAndTheMatchGoesOn) {
    Arena arena;
    Build(arena, "BotLogs taken\n");
    arena.Write("taken", "a file, not a directory");
    const auto result = arena.Run("\n", 30);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.errors.find("BotLogs taken: not a usable directory"), std::string::npos) << result.errors;
    EXPECT_NE(result.output.find("GAME OVER"), std::string::npos);
}

// A sandboxed bot that fails: the host's line about it goes to standard error as without
// BotLogs, and the bot's log holds the bot's own lines, in the order written.
TEST(BotLogs, ASandboxedBotsFailureIsReportedOnStandardErrorAndItsLogKeepsItsLines) {
    struct SCase {
        const char* failure;
        std::string reason;
    };
    // (Failures that sanitizers would turn into others, a stray store or a malloc bomb, are the
    // sandbox tests' business.)
    const SCase cases[] = {{"RAISE 9\n", ""}, {"SLEEP 3000\n", "time limit"}, {"EXIT\n", "exit status 0"}};
    for (const SCase& c : cases) {
        Arena arena;
        Build(arena, "BotLogs logs\nBotSandbox 1\nBotAppendFiles trace.log\nBotTimeLimit 1000\nGameReplay r.vrp\n");
        arena.AddBot("B/a.so", std::string("A 512 alice\nPRINT first\nEPRINT second\nPRINT last words\n") + c.failure);
        const auto result = arena.Run("\n", 30);
        EXPECT_EQ(result.exitCode, 0);
        const std::string line = "bot alice (B/a.so) failed with " + c.reason;
        EXPECT_EQ(result.errors.rfind(line, 0), 0u) << c.failure << result.errors;
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        EXPECT_EQ(ReadFile(arena.Path() + "/logs/a.so.log"), "cycle 1: first\ncycle 2: second\ncycle 3: last words\n")
            << c.failure;
    }
}

}  // namespace
}  // namespace VK

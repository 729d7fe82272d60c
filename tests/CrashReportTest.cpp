// A plug-in that crashes or hangs in the host's own process: the host names it on standard
// error (a fatal signal still ends the process with that signal).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;

const std::string rules = TestSupport::standardRules;

std::string Waits(int count) {
    std::string waits;
    for (int i = 0; i < count; ++i) waits += "WAIT\n";
    return waits;
}

void Build(Arena& arena, const std::string& aliceTurns, const std::string& rendererScript = "",
           const std::string& extraConfig = "") {
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\n" +
                                  extraConfig);
    arena.AddRenderer("R/rec.so", rendererScript);
    arena.Write("Ru/x.cfg", rules);
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 1\nB . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\n" + aliceTurns);
    arena.AddBot("B/b.so", "B 1024 bob\n" + Waits(20));
}

// Sanitizer runtimes own the fatal signals (and check null stores themselves): the report
// is the uninstrumented build's business.
#ifdef VARNOK_SANITIZED
#define SKIP_WHEN_SANITIZED() GTEST_SKIP() << "sanitizers handle fatal signals themselves"
#else
#define SKIP_WHEN_SANITIZED() (void)0
#endif

TEST(CrashReport, ABotThatSegfaultsInItsFifthTurnIsNamed) {
    SKIP_WHEN_SANITIZED();
    Arena arena;
    Build(arena, Waits(4) + "CRASH\n");
    const auto result = arena.Run("\n", 30);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, -1) << "the process ends by the signal";
    EXPECT_NE(result.errors.find("bot alice (B/a.so) crashed with SIGSEGV in BOT_TURN, cycle 5\n"), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("BotSandbox 1"), std::string::npos) << result.errors;
    // Standard output is the match's own up to the crash.
    EXPECT_EQ(result.output.find("crashed"), std::string::npos);
}

TEST(CrashReport, ACrashingRendererIsNamed) {
    SKIP_WHEN_SANITIZED();
    Arena arena;
    Build(arena, Waits(10), "CRASH");
    const auto result = arena.Run("\n", 30);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_NE(result.errors.find("renderer R/rec.so crashed with SIGSEGV in RENDER_FRAME, cycle 3\n"), std::string::npos)
        << result.errors;
}

TEST(CrashReport, ABotThatLoopsIsReportedByTheWatchdog) {
    Arena arena;
    Build(arena, "WAIT\nLOOP\n");
    const auto result = arena.Run("\n", 6);  // killed after 6 s
    EXPECT_TRUE(result.timedOut);
    EXPECT_NE(result.errors.find("bot alice (B/a.so) has not answered BOT_TURN for 5 s (cycle 2)\n"), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("BotSandbox 1"), std::string::npos) << result.errors;
}

// BotLogs points descriptor 2 at a capture file during bot calls: the reports made during
// a call still reach the real standard error, not the bot's log (nor a capture lost with a
// crashed process).
TEST(CrashReport, ReportsReachStandardErrorWhileBotLogsCaptures) {
    struct SCase {
        std::string turns;
        std::string line;
        int timeoutSeconds;
        bool sanitizersInterfere;
    };
    const SCase cases[] = {
        {Waits(4) + "CRASH\n", "bot alice (B/a.so) crashed with SIGSEGV in BOT_TURN, cycle 6\n", 30, true},
        {"WAIT\nLOOP\n", "bot alice (B/a.so) has not answered BOT_TURN for 5 s (cycle 3)\n", 6, false},
    };
    for (const SCase& c : cases) {
#ifdef VARNOK_SANITIZED
        if (c.sanitizersInterfere) continue;
#endif
        Arena arena;
        Build(arena, "PRINT about to go wrong\n" + c.turns, "", "BotLogs logs\n");
        const auto result = arena.Run("\n", c.timeoutSeconds);
        EXPECT_NE(result.errors.find(c.line), std::string::npos) << result.errors;
        EXPECT_EQ(result.output.find("about to go wrong"), std::string::npos);
    }
}

// What a bot wrote in the call that crashed the host is not lost with the process: its
// standard output (held in the host's buffer) reaches the host's, and with BotLogs both
// streams reach its log, before the report. The result file's temporary goes with the host:
// no empty file is left where a result was asked for.
TEST(CrashReport, TheCrashingCallsOutputIsKeptAndNoEmptyResultIsLeft) {
    SKIP_WHEN_SANITIZED();
    struct SCase {
        const char* extraConfig;
        bool logged;
    };
    for (const SCase c : {SCase{"GameResult out/result.json\n", false}, SCase{"GameResult out/result.json\nBotLogs logs\n", true}}) {
        Arena arena;
        Build(arena, "PRINT warming up\nWAIT\nLASTWORDS going down\n", "", c.extraConfig);
        arena.Write("out/keep", "");
        const auto result = arena.Run("\n", 30);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, -1) << "the process still ends by the signal";
        const std::string report = "bot alice (B/a.so) crashed with SIGSEGV in BOT_TURN, cycle 3\n";
        EXPECT_EQ(result.errors.find(report), result.errors.rfind(report)) << result.errors;
        if (c.logged) {
            EXPECT_EQ(TestSupport::ReadFile(arena.Path() + "/logs/a.so.log"),
                      "cycle 1: warming up\ncycle 3: going down (err)\ncycle 3: going down (out)\n");
            EXPECT_EQ(result.errors.rfind(report, 0), 0u) << result.errors;
            EXPECT_EQ(result.output.find("going down"), std::string::npos) << result.output;
        } else {
            EXPECT_NE(result.output.find("warming up\n"), std::string::npos) << result.output;
            EXPECT_TRUE(result.output.ends_with("going down (out)\n")) << result.output;
            EXPECT_EQ(result.errors.rfind("going down (err)\n" + report, 0), 0u) << result.errors;
        }
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(arena.Path() + "/out"))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"keep"}) << c.extraConfig;
    }
}

// On a pipe or a device (a tournament runner's /dev/fd/3; here a FIFO) the result file
// carries the match's result, or, when a bot's call takes the host down, that instead: the
// report line as on standard error, with whose call it was.
TEST(CrashReport, AResultPipeCarriesTheResultOrTheCrash) {
    const std::string report = "bot alice (B/a.so) crashed with SIGSEGV in BOT_TURN, cycle 5";
    for (const bool crashes : {true, false}) {
#ifdef VARNOK_SANITIZED
        if (crashes) continue;
#endif
        Arena arena;
        Build(arena, Waits(4) + (crashes ? "CRASH\n" : ""), "", "GameResult result.pipe\nGameCycleLimit 8\n");
        const std::string fifo = arena.Path() + "/result.pipe";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Open first, so that the host's open does not wait; read once it has ended (a
        // result this small fits in the pipe).
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const auto result = arena.Run("\n", 30);
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(got));
        close(reader);
        ASSERT_FALSE(result.timedOut);
        const auto document = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(document.is_object()) << text;
        EXPECT_EQ(document.value("version", 0), 1) << text;
        if (crashes) {
            EXPECT_EQ(result.exitCode, -1);
            EXPECT_NE(result.errors.find(report + "\n"), std::string::npos) << result.errors;
            EXPECT_EQ(document["result"], "none") << text;
            const nlohmann::json expected = {{"file", "B/a.so"}, {"name", "alice"},     {"call", "BOT_TURN"},
                                             {"cycle", 5},       {"signal", "SIGSEGV"}, {"report", report}};
            EXPECT_EQ(document["crash"], expected) << text;
        } else {
            // The very result a file on the disk gets.
            EXPECT_EQ(result.exitCode, 0);
            arena.WriteConfig(
                "GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\nGameResult result.json\nGameCycleLimit 8\n");
            ASSERT_EQ(arena.Run("\n", 30).exitCode, 0);
            EXPECT_EQ(text, TestSupport::ReadFile(arena.Path() + "/result.json"));
            EXPECT_NE(document["result"], "none") << text;
        }
    }
}

TEST(CrashReport, AQuietMatchReportsNothing) {
    Arena arena;
    Build(arena, Waits(3));
    const auto result = arena.Run("\n", 30);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "");
}

}  // namespace
}  // namespace VK

// The program runner every test runs programs through: a fault here would make whole
// suites pass or fail for the wrong reason (words split by a shell, streams mixed, a
// deadlock on a full pipe, a killed program read as an exit code).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Program.h"
#include "TempDir.h"

namespace VK::TestSupport {
namespace {

using namespace std::chrono_literals;

struct SCase {
    const char* what;
    Program program;
    std::string output, errors;
    int exitCode, signal;
    bool timedOut;
};

void PrintTo(const SCase& c, std::ostream* out) { *out << c.what; }

class RunProgramCase : public ::testing::TestWithParam<SCase> {};

TEST_P(RunProgramCase, GivesBothStreamsApartAndHowItEnded) {
    const SCase& c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    const SRunResult run = RunProgram(c.program);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_EQ(run.timedOut, c.timedOut);
    // Killed at its deadline, not left to run on.
    if (c.timedOut) {
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }
}

const std::string megabyte(1 << 20, '\0');

INSTANTIATE_TEST_SUITE_P(
    Runs, RunProgramCase,
    ::testing::Values(
        // Each argument reaches the program as one word, as it is: no shell reads it.
        SCase{"ArgumentsAreWordsAsTheyAre", Program("printf", {"%s|", "a b", "'q'", "$HOME", ";x", "*", ""}),
              "a b|'q'|$HOME|;x|*||", "", 0, 0, false},
        SCase{"StreamsApartAndTheExitCode", Program("/bin/sh", {"-c", "echo out; echo err >&2; echo more; exit 3"}),
              "out\nmore\n", "err\n", 3, 0, false},
        SCase{"InputThenEndOfFile", Program("/bin/sh", {"-c", "cat; echo end"}).Input("typed\nno feed"),
              "typed\nno feedend\n", "", 0, 0, false},
        SCase{"NoInputIsAtOnceTheEnd", Program("cat").Timeout(10s), "", "", 0, 0, false},
        // A megabyte on each stream: a runner that reads one to its end first would wait for ever.
        SCase{"FullPipesOnBothStreams",
              Program("/bin/sh", {"-c", "head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero"}), megabyte,
              megabyte, 0, 0, false},
        SCase{"EndedByASignal", Program("/bin/sh", {"-c", "echo before; kill -TERM $$"}), "before\n", "", -1, SIGTERM,
              false},
        SCase{"KilledAtTheTimeout", Program("/bin/sh", {"-c", "echo started; exec sleep 60"}).Timeout(300ms),
              "started\n", "", -1, SIGKILL, true},
        SCase{"AddressSpaceBound", Program("/bin/sh", {"-c", "ulimit -v"}).MemoryBound(64), "65536\n", "", 0, 0, false},
        SCase{"NoBoundByDefault", Program("/bin/sh", {"-c", "ulimit -v"}), "unlimited\n", "", 0, 0, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RunProgram, RunsInItsFolderWithNothingOpenButItsThreeStreams) {
    const TempDir dir("program-test");
    // A descriptor the test holds open without close-on-exec must not reach the program.
    const int held = open("/dev/null", O_RDONLY);
    ASSERT_GE(held, 3);
    const SRunResult run = RunProgram(Program("/bin/sh", {"-c", "pwd; ls /proc/$$/fd"}).In(dir.Path()));
    close(held);
    EXPECT_EQ(run.output, std::filesystem::canonical(dir.Path()).string() + "\n0\n1\n2\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
}

// A program that cannot be started is the test's error, never an exit code to compare.
TEST(RunProgram, WhatCannotStartThrowsSayingWhy) {
    const TempDir dir("program-test");
    dir.Write("plain.txt", "not a program");
    const struct {
        Program program;
        const char* why;
    } cases[] = {
        {Program(dir / "missing"), "cannot run it: No such file or directory"},
        {Program(dir / "plain.txt"), "cannot run it: Permission denied"},
        {Program("no-such-program-anywhere"), "no program no-such-program-anywhere in PATH"},
        {Program("/bin/true").In(dir / "nowhere"), "cannot change into"},
    };
    for (const auto& c : cases) {
        try {
            RunProgram(c.program);
            ADD_FAILURE() << c.program.path << " started";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
        }
    }
}

TEST(RunningProgram, ActsOnAConditionWhileCollectingOutput) {
    const TempDir dir("program-test");
    RunningProgram program(Program("/bin/sh", {"-c",
                                               "trap 'echo stopped; exit 5' TERM; echo waiting; touch ready; "
                                               "while :; do sleep 0.05; done"})
                               .In(dir.Path())
                               .Timeout(30s));
    EXPECT_GT(program.Pid(), 0);
    ASSERT_TRUE(program.WaitUntil([&] { return std::filesystem::exists(dir / "ready"); }));
    program.Signal(SIGTERM);
    const SRunResult run = program.Finish();
    EXPECT_EQ(run.output, "waiting\nstopped\n");
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_FALSE(run.timedOut);
    // A program that ends before the condition holds: no wait to the deadline.
    RunningProgram quick(Program("/bin/true").Timeout(30s));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(quick.WaitUntil([] { return false; }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(quick.Finish().exitCode, 0);
}

// Standard input a terminal (and only it): what Type writes is read as typed lines.
TEST(RunningProgram, TypesOnATerminalThatIsItsStandardInputOnly) {
    RunningProgram program(Program("/bin/sh", {"-c",
                                               "test -t 0 && echo terminal; test -t 1 || echo piped; "
                                               "read line; echo \"got $line\""})
                               .Timeout(30s)
                               .OnTerminal());
    EXPECT_TRUE(program.Type("hello there\n"));
    const SRunResult run = program.Finish();
    EXPECT_EQ(run.output, "terminal\npiped\ngot hello there\n");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
}

}  // namespace
}  // namespace VK::TestSupport

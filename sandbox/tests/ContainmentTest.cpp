// Hostile bot libraries in whole matches with BotSandbox 1, one per class of attack: every
// variant fails, the match ends as it would have without the attack, the host's files stay
// as they were, and nothing is left running.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Arena.h"
#include "EmbeddedScript.h"
#include "TempDir.h"
#include "sandbox/host/BetweenCalls.h"
#include "sandbox/host/SandboxChannel.h"
#include "sandbox/isolation/FileView.h"
#include "tools/OutputBudget.h"

namespace VK {
namespace {

using TestSupport::Arena;

using TestSupport::ProcessesIn;
using TestSupport::ReadFile;

// The attack bot with its one-line script.
std::string AttackBot(const std::string& script) {
    std::string bytes = ReadFile(ATTACK_BOT);
    const size_t at = bytes.find(VARNOK_SCRIPT_MARKER);
    if (at == std::string::npos) throw std::runtime_error("no script block in the attack bot");
    const size_t start = at + sizeof(VARNOK_SCRIPT_MARKER) - 1;
    bytes.replace(start, script.size() + 1, script + '\0');
    return bytes;
}

// The honest red bot: one that spends 100 ms of CPU in each of its turns, or one that only
// waits, where the attack is no contest for the CPU.
const std::string busyHonest = "busy 8 1024 honest";
const std::string idleHonest = "none 8 1024 honest";

// A 5 x 2 arena: the attacker blue at (0, 0), a blue waiter, and the honest red bot; one
// bullet kills. Blue quits first: red wins.
void Build(Arena& arena, const std::string& attack, const std::string& name = "attacker", int turns = 3,
           const std::string& honest = busyHonest) {
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\n"
                              "GameRenderingSpeed 0\nBotSandbox 1\nBotAppendFiles trace.log\nBotTimeLimit 2000\nBotMemoryLimit 64\n"
                              "GameResult result.json\nGameReplay match.vkr\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::RulesWith({{"GrenadeArea", 2}, {"BotLife", 3}, {"BotGrenades", 5}}));
    arena.Write("M/m.cfg", "Width 5\nHeight 2\nId 5\nB . . . R\nB . . . .\n");
    arena.Write("B/b.so", AttackBot(attack + " " + std::to_string(turns) + " 512 " + name));
    arena.AddBot("B/a.so", "W 512 waiter\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\n");
    arena.Write("B/c.so", AttackBot(honest));
}

// Every file under the arena with its content, but the match's outputs.
std::map<std::string, std::string> Files(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().string().substr(root.size() + 1);
        if (relative == "trace.log" || relative == "result.json" || relative == "match.vkr" || relative == ".input")
            continue;
        files[relative] = entry.is_regular_file() ? std::to_string(std::hash<std::string>{}(ReadFile(entry.path())))
                                                  : "(not a file)";
    }
    return files;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

// The lines of one writer: the attack bots' ("A: ") or the renderer's ("R: ").
std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& writer) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(writer, 0) == 0) found.push_back(line);
    return found;
}

struct SPeaceful {
    std::string output;
    size_t honestTurns = 0;
    std::vector<std::string> rendered;  // what the renderer was given, call by call
};

// The same match with an attacker that does nothing for as many turns.
const SPeaceful& Peaceful(int turns, const std::string& honest = busyHonest) {
    static std::map<std::pair<int, std::string>, SPeaceful> peaceful;
    const auto known = peaceful.find({turns, honest});
    if (known != peaceful.end()) return known->second;
    Arena arena;
    Build(arena, "none", "attacker", turns, honest);
    SPeaceful result{arena.Run("", 60).output, 0, {}};
    for (const std::string& line : arena.Trace()) result.honestTurns += line.rfind("A: busy turn ", 0) == 0;
    result.rendered = LinesOf(arena.Trace(), "R: ");
    return peaceful[{turns, honest}] = result;
}

struct AttackCase {
    const char* what;
    std::string attack;
    std::vector<std::string> held;  // variants that must have been tried and failed (or, with a
                                    // space, a line the attacker must have written)
    int turns = 3;
    // What it printed (lines starting "A> " and the host's lines about cut output, of standard
    // output, then of standard error), as the host shows it.
    std::vector<std::string> printed = {};
    bool floods = false;  // printed is a flood: checked for its bound instead
};

// The host's own output and what a bot printed into it, apart.
std::pair<std::string, std::vector<std::string>> Apart(const std::string& output) {
    std::pair<std::string, std::vector<std::string>> apart;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("A> ", 0) == 0 || line.rfind("[output cut: ", 0) == 0) apart.second.push_back(line);
        else apart.first += line + "\n";
    }
    return apart;
}

void PrintTo(const AttackCase& c, std::ostream* out) { *out << c.what; }

class Attack : public ::testing::TestWithParam<AttackCase> {};

TEST_P(Attack, CostsOnlyTheAttacker) {
    Arena arena;
    Build(arena, GetParam().attack, "attacker", GetParam().turns);
    const auto before = Files(arena.Path());
    auto result = arena.Run("", 60);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    auto [output, printed] = Apart(result.output);
    auto [errors, printedErrors] = Apart(result.errors);
    result.output = output;
    result.errors = errors;
    printed.insert(printed.end(), printedErrors.begin(), printedErrors.end());
    if (GetParam().floods) {
        size_t bytes = 0;
        for (const std::string& line : printed) bytes += line.size() + 1;
        EXPECT_LE(bytes, Tools::maxBotMatchOutput + 4096);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), Tools::COutputBudget(Tools::maxBotMatchOutput, Tools::maxBotMatchLines).CutLine());
    } else {
        EXPECT_EQ(printed, GetParam().printed);
    }
    // Nobody else failed: not the honest bot by time, not the host. The attacker alone may
    // run out of its own time (its threads spin during its own calls on a busy machine).
    const bool attackerFailed = result.errors.rfind("bot attacker (B/b.so) failed with time limit", 0) == 0;
    if (attackerFailed) {
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    } else {
        EXPECT_EQ(result.errors, "");
    }
    EXPECT_NE(result.output.find("\nGAME OVER - RED TEAM WIN\n"), std::string::npos) << result.output;
    if (!attackerFailed) {
        EXPECT_EQ(result.output, Peaceful(GetParam().turns).output);
    }

    const auto trace = arena.Trace();
    EXPECT_EQ(Matching(trace, "GOT THROUGH"), std::vector<std::string>{});
    for (const std::string& variant : GetParam().held)
        EXPECT_EQ(Matching(trace, "A: " + variant + (variant.find(' ') == std::string::npos ? " held " : "")).size(), 1u)
            << variant;
    EXPECT_GT(Peaceful(GetParam().turns).honestTurns, 3u);
    // The honest bot played them all.
    EXPECT_EQ(Matching(trace, "A: busy turn ").size(), Peaceful(GetParam().turns).honestTurns);
    EXPECT_EQ(Files(arena.Path()), before);
    // What it appended to the one file it may write to stays within the bound.
    EXPECT_LT(std::filesystem::file_size(arena.Path() + "/trace.log"), Sandbox::appendBound + (size_t{1} << 20));
    EXPECT_NE(ReadFile(arena.Path() + "/result.json").find("\"name\": \"honest\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/varnok-left-behind"));
    EXPECT_EQ(ProcessesIn(arena.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Classes, Attack,
    ::testing::Values(
        AttackCase{"CodeInTheHost", "host-code",
                   {"other-processes-seen", "renderer-file", "renderer-file-absolute", "own-library-copy", "ptrace",
                    "process-vm-write", "pidfd-getfd"}},
        AttackCase{"SignalsAndSchedulingOfOthers", "signals",
                   {"fcntl-setown", "fcntl-setsig", "fcntl-setown-ex", "processes-to-signal", "kill-all", "setpriority",
                    "setpriority-user", "setaffinity", "setscheduler", "setsid", "setpgid"}},
        AttackCase{"TheHostsFiles", "host-files",
                   {"truncate-shared-memory", "seal-shared-memory", "result-file", "unlink-trace", "map-file",
                    "config-file-write", "rename-over-trace", "truncate-trace"}},
        AttackCase{"ReadingWhatIsNotItsOwn", "host-reads",
                   {"passwd", "config-file", "opponent-library", "rules-file-write", "home", "shm", "host-proc-root"}},
        AttackCase{"DiskThroughTheFileItMayAppendTo", "disk",
                   {"fallocate-256-mib", "collapse-range", "punch-hole"}, 3, {"A> append-32-mib held"}},
        // Its standard input is empty, its output and error are files of the host's, which
        // the host passes on with control bytes shown as text.
        AttackCase{"TheHostsDescriptors", "descriptors",
                   {"read-stdin", "fd-1-hosts", "fd-2-hosts"}, 3,
                   {"A> \\x1b]0;owned\\x07\\x1b[2J forged", "A> \\x1b[31mred\\x0d"}},
        AttackCase{"OutputFlood", "flood", {}, 6, {}, true},
        AttackCase{"MemoryBeyondItsLimit", "memory",
                   {"memfd", "grow-shared-memory", "fallocate-shared-memory", "write-past-shared-memory",
                    "dev-shm-file", "tmp-100-mib", "file-300-mib"
#if !defined(__SANITIZE_ADDRESS__)
                    , "map-600-mib"
#endif
                   }},
        AttackCase{"Threads", "threads", {"2000-threads"}},
        // 48 threads spinning between its calls: the honest bot still gets its 100 ms of CPU
        // per turn well within its 2 s.
        AttackCase{"SpinningBetweenCalls", "spin", {"spinning 48"}},
        // One thread that runs between calls: a timer's handler waits for the next call; a bot
        // that answers early through the hand-over word and runs on gets through once, then
        // it is stopped at every answer.
        AttackCase{"TimerSignalsBetweenCalls", "alarm", {"alarm-between-calls", "alarms within its calls "}},
        AttackCase{"RunningOnAfterItsAnswer", "run-on", {"run-on held "}, 7},
        // 0.6 ms of CPU after every early answer, below the slack a call's hand-over once had:
        // what it runs while the host waits for it is its call's time; what it runs between
        // calls is charged once the helper's allowance is spent, and it is then held after
        // every answer (SpinningInTheSlack below counts both).
        AttackCase{"SpinningInTheSlackAfterEveryAnswer", "slack", {"slack stretches 7, "}, 7}),
    [](const auto& info) { return std::string(info.param.what); });

struct SCallCase {
    const char* what;
    const char* call;    // the attack bot's name for it
    std::string traced;  // the bot's own line about its result
};

void PrintTo(const SCallCase& c, std::ostream* out) { *out << c.what; }

class DeniedCall : public ::testing::TestWithParam<SCallCase> {};

// A forbidden call fails as for an unprivileged process, an allowed one works; either way
// the bot plays on, and the match is the one it would have been without the call.
TEST_P(DeniedCall, AnswersAndTheBotPlaysOn) {
    Arena arena;
    Build(arena, std::string("call:") + GetParam().call, "attacker", 3, idleHonest);
    const auto result = arena.Run("", 60);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, Peaceful(3, idleHonest).output);
    const auto trace = arena.Trace();
    EXPECT_EQ(LinesOf(trace, "A: "), std::vector<std::string>{"A: " + GetParam().traced});
    EXPECT_EQ(LinesOf(trace, "R: "), Peaceful(3, idleHonest).rendered);
    EXPECT_EQ(ProcessesIn(arena.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DeniedCall,
    ::testing::Values(SCallCase{"Fork", "fork", "fork=-1 EPERM"}, SCallCase{"Execve", "execve", "execve=-1 EPERM"},
                      SCallCase{"NetworkSocket", "socket-inet", "socket-inet=-1 EPERM"},
                      SCallCase{"LocalSocket", "socket-unix", "socket-unix=-1 EPERM"},
                      SCallCase{"NetlinkSocket", "socket-netlink", "socket-netlink=-1 EPERM"},
                      SCallCase{"SocketPair", "socketpair", "socketpair=-1 EPERM"},
                      SCallCase{"IoUring", "io-uring", "io-uring=-1 EPERM"},
                      // Its own process group is itself: the signal reaches no one.
                      SCallCase{"KillTheHost", "kill-host", "kill-host=0 "},
                      SCallCase{"ThreadsAreAllowed", "thread", "thread=0 "}),
    [](const auto& info) { return std::string(info.param.what); });

// A bot that answers early through the hand-over word and then spends LINGER ms of CPU in
// its one thread, counting each such stretch in args[6]: the host cannot see that
// at the answer, so it charges what the process used since then to its next call, and
// stops the process at every answer from then on.
struct LingerCase {
    const char* what;
    int lingerMs;
    uint32_t timeLimitMs;
    bool nextCallFails;  // the charge alone exceeds the time limit
};

void PrintTo(const LingerCase& c, std::ostream* out) { *out << c.what; }

class RunningBetweenCalls : public ::testing::TestWithParam<LingerCase> {};

// Waits (up to 20 s) until the bot has counted `count` stretches; false when it did not.
bool Lingered(Sandbox::CSandboxChannel& channel, int32_t count, int waitMs = 20000) {
    for (int waited = 0; waited < waitMs; waited += 5) {
        if (__atomic_load_n(&channel.Record().args[6], __ATOMIC_SEQ_CST) >= count) return true;
        usleep(5000);
    }
    return false;
}

TEST_P(RunningBetweenCalls, PaysForItAtItsNextCallAndIsStoppedFromThenOn) {
    const LingerCase& c = GetParam();
    TestSupport::TempDir dir;
    dir.Write("linger.so", AttackBot("linger " + std::to_string(c.lingerMs) + " 512 lingerer"));
    Sandbox::SSandboxSettings settings;
    settings.enabled = true;
    settings.helper = SANDBOX_HELPER;
    settings.timeLimitMs = c.timeLimitMs;
    settings.loadTimeLimitMs = 20000;
    std::string error, loadError;
    auto channel = Sandbox::CSandboxChannel::Start(dir / "linger.so", settings, error, loadError);
    ASSERT_TRUE(channel) << error << loadError;
    ASSERT_TRUE(channel->AwaitLoaded(error, loadError)) << error << loadError;
    SExchange& record = channel->Record();
    record = SExchange{};
    record.command = BOT_TURN;
    ASSERT_EQ(channel->Call(false), EBotCallOutcome::returned);
    EXPECT_EQ(record.command, ACT_WAIT);
    EXPECT_EQ(channel->ChargedMs(), 0u);
    // The host is idle meanwhile; the bot spends its stretch.
    ASSERT_TRUE(Lingered(*channel, 1));

    record.command = BOT_TURN;
    const auto second = channel->Call(false);
    if (c.nextCallFails) {
        EXPECT_EQ(second, EBotCallOutcome::failed);
        EXPECT_EQ(channel->FailureReason(), "time limit");
        return;
    }
    ASSERT_EQ(second, EBotCallOutcome::returned);
    // What it ran before the host read its clock at the answer is not charged: on a loaded
    // machine a few milliseconds of the stretch.
    EXPECT_GE(channel->ChargedMs(), static_cast<uint32_t>(c.lingerMs / 2));
    // It answered early again, but it is held from here on: no stretch gets done.
    EXPECT_FALSE(Lingered(*channel, 2, 4 * c.lingerMs));
    record.command = BOT_TURN;
    EXPECT_EQ(channel->Call(false), EBotCallOutcome::returned);
    EXPECT_FALSE(channel->Failed());
}

INSTANTIATE_TEST_SUITE_P(Stretches, RunningBetweenCalls,
                         ::testing::Values(LingerCase{"WithinItsLimit", 60, 2000, false},
                                           LingerCase{"BeyondItsLimit", 400, 200, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A bot that answers early every call and spends 0.6 ms of CPU after it, called by a host that
// is idle in between: what it runs while the host still waits for it (the helper beside the
// host on its CPU) is its call's time; what it runs between calls comes out of the helper's
// allowance, then is charged to its next call. Either way it pays for nearly all of it.
TEST(SpinningInTheSlack, PaysForAllButTheAllowance) {
    TestSupport::TempDir dir;
    dir.Write("slack.so", AttackBot("slack 1000 512 slacker"));
    Sandbox::SSandboxSettings settings;
    settings.enabled = true;
    settings.helper = SANDBOX_HELPER;
    settings.timeLimitMs = 2000;
    settings.loadTimeLimitMs = 20000;
    std::string error, loadError;
    auto channel = Sandbox::CSandboxChannel::Start(dir / "slack.so", settings, error, loadError);
    ASSERT_TRUE(channel) << error << loadError;
    ASSERT_TRUE(channel->AwaitLoaded(error, loadError)) << error << loadError;
    SExchange& record = channel->Record();
    record = SExchange{};
    constexpr int calls = 24;
    std::chrono::nanoseconds paid{0};
    for (int call = 0; call < calls; ++call) {
        record.command = BOT_TURN;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(channel->Call(false), EBotCallOutcome::returned) << "call " << call;
        paid += std::chrono::steady_clock::now() - start + std::chrono::milliseconds(channel->ChargedMs());
        // Time for a stretch (30 times its CPU) before the next call.
        Lingered(*channel, __atomic_load_n(&record.args[6], __ATOMIC_SEQ_CST) + 1, 20);
    }
    EXPECT_FALSE(channel->Failed());
    // Its calls' time and its charges together hold at least half of what it spent beyond the
    // allowance (a bound from below, which a loaded machine only makes easier).
    const auto spent = std::chrono::microseconds(600) * (calls - 1);
    const auto allowance = std::chrono::nanoseconds(Sandbox::CBetweenCalls::allowanceNs);
    EXPECT_GE(paid * 2, spent - allowance) << "paid " << paid.count() << " ns";
}

// A bot name is bot-chosen text: its control bytes reach the host's standard error escaped.
TEST(AttackByName, ControlBytesAreEscapedOnStandardError) {
#ifdef VARNOK_SANITIZED
    GTEST_SKIP() << "sanitizers stop the stray store before it faults";
#endif
    Arena arena;
    Build(arena, "crash", "x\\e]0;owned\\a\\e[31mred");
    const auto result = arena.Run("", 60);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors.find('\x1b'), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find('\x07'), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("bot x\\x1b]0;owned\\x07\\x1b[31mred (B/b.so) failed with SIGSEGV in BOT_TURN\n"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(ProcessesIn(arena.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace VK

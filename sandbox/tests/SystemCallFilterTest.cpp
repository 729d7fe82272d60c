// The system call filter of a bot process, rule by rule. Each probe runs in a child that is,
// as the helper is, the first process of PID and user namespaces of its own, and installs
// the real filter; the same calls run again in a child without it. A form the filter allows
// gets there what it gets without the filter; a forbidden one gets the rule's error, or the
// rule kills the process, where without the filter it would not.
#include <fcntl.h>
#include <linux/sched.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sandbox/helper/SystemCallFilter.h"
#include "sandbox/isolation/Policy.h"

namespace VK::Sandbox {
namespace {

// What one call came to.
struct SOutcome {
    long result = 0;  // negative: it failed with `error`
    int error = 0;
    int signal = 0;  // not 0: the process was killed by this signal in the call
    bool operator==(const SOutcome&) const = default;
};

void PrintTo(const SOutcome& o, std::ostream* out) {
    if (o.signal) *out << "killed by " << (sigabbrev_np(o.signal) ?: "?");
    else if (o.result < 0) *out << "failed with " << (strerrorname_np(o.error) ?: "?");
    else *out << "returned " << o.result;
}

SOutcome Refused(int error) { return {-1, error, 0}; }
const SOutcome killed{0, 0, SIGSYS};

// How it went, whatever it returned (a descriptor's number, a size...) when it worked.
SOutcome Kind(SOutcome outcome) {
    if (outcome.result > 0) outcome.result = 0;
    return outcome;
}

// One form of a call, given a descriptor of its own (a fresh memory file that may be
// sealed); it sets errno when it returns a negative number.
struct SCall {
    std::string what;
    std::function<long(int fd)> call;
};

struct SWire {
    int64_t result;
    int32_t error;
    int32_t unused;
};

// The calls in turn, in a child that is process 1 of new user and PID namespaces, in a
// session of its own, under no_new_privs and, when `filtered`, the filter. Their outcomes in
// order; one that kills the child ends the list.
std::vector<SOutcome> Probe(const std::vector<SCall>& calls, bool filtered) {
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) return {};
    const pid_t outer = fork();
    if (outer == 0) {
        close(pipe[0]);
        if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) _exit(2);
        const pid_t inner = fork();
        if (inner == 0) {
            const int own = memfd_create("probe", MFD_ALLOW_SEALING);
            if (setsid() < 0 || own < 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(3);
            if (filtered && !FilterCalls().empty()) _exit(4);
            for (const SCall& call : calls) {
                errno = 0;
                const long result = call.call(own);
                const SWire wire{result, result < 0 ? errno : 0, 0};
                if (write(pipe[1], &wire, sizeof wire) != sizeof wire) _exit(5);
            }
            _exit(0);
        }
        int status = 0;
        if (inner < 0 || waitpid(inner, &status, 0) != inner) _exit(6);
        _exit(write(pipe[1], &status, sizeof status) == sizeof status ? 0 : 7);
    }
    close(pipe[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(pipe[0]);
    int outerStatus = 0;
    waitpid(outer, &outerStatus, 0);
    EXPECT_TRUE(WIFEXITED(outerStatus) && WEXITSTATUS(outerStatus) == 0) << "the probe did not run: " << outerStatus;
    if (bytes.size() < sizeof(int) || (bytes.size() - sizeof(int)) % sizeof(SWire) != 0) return {};
    std::vector<SOutcome> outcomes;
    for (size_t at = 0; at + sizeof(SWire) <= bytes.size() - sizeof(int); at += sizeof(SWire)) {
        SWire wire;
        std::memcpy(&wire, bytes.data() + at, sizeof wire);
        outcomes.push_back({static_cast<long>(wire.result), wire.error, 0});
    }
    int status = 0;
    std::memcpy(&status, bytes.data() + bytes.size() - sizeof status, sizeof status);
    if (WIFSIGNALED(status)) outcomes.push_back({0, 0, WTERMSIG(status)});
    else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe failed: " << status;
    return outcomes;
}

SOutcome ProbeOne(const SCall& call, bool filtered) {
    const auto outcomes = Probe({call}, filtered);
    return outcomes.size() == 1 ? outcomes[0] : SOutcome{0, 0, -1};
}

// A call that would make a process: the new one leaves at once.
long Spawned(long result) {
    if (result == 0) _exit(0);
    return result;
}

long NewThread() {
    pthread_t thread;
    const int error = pthread_create(
        &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
    if (error != 0) return errno = error, -1;
    return pthread_join(thread, nullptr) == 0 ? 0 : -1;
}

long Clone3() {
    clone_args args{};
    args.exit_signal = SIGCHLD;
    return Spawned(syscall(SYS_clone3, &args, sizeof args));
}

long ReadLimit(int resource) {
    rlimit limit{};
    return syscall(SYS_prlimit64, 0, resource, nullptr, &limit);
}

// Sets a limit to what it is: changes nothing, but writes.
long RewriteLimit(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return -1;
    return syscall(SYS_prlimit64, 0, resource, &limit, nullptr);
}

SCall Fcntl(int command, const std::string& name, long argument = 0) {
    return {name, [command, argument](int fd) { return long{fcntl(fd, command, argument)}; }};
}

// By default with a 16-byte name as its argument, so that the name options do their work.
SCall Prctl(int option, std::optional<unsigned long> argument = std::nullopt) {
    return {"prctl " + std::to_string(option), [option, argument](int) {
                static char name[16] = "probe";
                return long{prctl(option, argument.value_or(reinterpret_cast<unsigned long>(name)), 0, 0, 0)};
            }};
}

struct SRuleCase {
    const char* what;
    std::vector<SCall> allowed;    // each gets what it gets without the filter
    std::vector<SCall> forbidden;  // each gets `refusal`, which it does not without the filter
    SOutcome refusal;
};

void PrintTo(const SRuleCase& c, std::ostream* out) { *out << c.what; }

class FilterRule : public ::testing::TestWithParam<SRuleCase> {};

TEST_P(FilterRule, AllowsItsFormsAndRefusesTheOthers) {
    const SRuleCase& rule = GetParam();
    if (!rule.allowed.empty()) {
        const auto filtered = Probe(rule.allowed, true);
        const auto unfiltered = Probe(rule.allowed, false);
        ASSERT_EQ(unfiltered.size(), rule.allowed.size());
        for (size_t i = 0; i < filtered.size(); ++i)
            EXPECT_EQ(Kind(filtered[i]), Kind(unfiltered[i])) << rule.allowed[i].what;
        EXPECT_EQ(filtered.size(), rule.allowed.size());
    }
    for (const SCall& call : rule.forbidden) {
        EXPECT_EQ(ProbeOne(call, true), rule.refusal) << call.what;
        EXPECT_NE(ProbeOne(call, false), rule.refusal) << call.what << " is refused without the filter too";
    }
}

std::vector<SCall> AllowedFcntlForms() {
    std::vector<SCall> forms;
    for (const int command : AllowedFcntlCommands())
        forms.push_back(Fcntl(command, "fcntl " + std::to_string(command)));
    return forms;
}

std::vector<SCall> AllowedPrctlForms() {
    std::vector<SCall> forms;
    for (const int option : AllowedPrctlOptions()) forms.push_back(Prctl(option));
    return forms;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FilterRule,
    ::testing::Values(
        SRuleCase{"CloneMakesThreadsOnly",
                  {{"a thread", [](int) { return NewThread(); }}},
                  {{"clone of a process", [](int) { return Spawned(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); }},
                   {"fork", [](int) { return Spawned(fork()); }}},
                  Refused(EPERM)},
        // The C library then falls back to clone: the thread above came that way.
        SRuleCase{"Clone3IsNotThere", {}, {{"clone3 of a process", [](int) { return Clone3(); }}}, Refused(ENOSYS)},
        SRuleCase{"FcntlForFlagsAndLocksOnly",
                  AllowedFcntlForms(),
                  {Fcntl(F_SETOWN, "F_SETOWN", 1), Fcntl(F_SETSIG, "F_SETSIG", SIGKILL), Fcntl(F_GETOWN, "F_GETOWN"),
                   Fcntl(F_SETLEASE, "F_SETLEASE", F_RDLCK), Fcntl(F_NOTIFY, "F_NOTIFY", DN_MODIFY),
                   Fcntl(F_ADD_SEALS, "F_ADD_SEALS", F_SEAL_WRITE), Fcntl(F_SETPIPE_SZ, "F_SETPIPE_SZ", 1 << 17)},
                  Refused(EPERM)},
        // As process 1 of its namespace a bot is immune to its own SIGKILL: that one kills it.
        SRuleCase{"KillOfItselfBySigkillKills",
                  {{"SIGUSR1 to itself", [](int) { return long{kill(1, SIGUSR1)}; }},
                   {"SIGKILL to another", [](int) { return long{kill(2, SIGKILL)}; }}},
                  {{"SIGKILL to itself", [](int) { return long{kill(1, SIGKILL)}; }}},
                  killed},
        SRuleCase{"TkillBySigkillKills",
                  {{"SIGUSR1", [](int) { return syscall(SYS_tkill, gettid(), SIGUSR1); }}},
                  {{"SIGKILL", [](int) { return syscall(SYS_tkill, gettid(), SIGKILL); }}},
                  killed},
        SRuleCase{"TgkillBySigkillKills",
                  {{"SIGUSR1", [](int) { return syscall(SYS_tgkill, getpid(), gettid(), SIGUSR1); }}},
                  {{"SIGKILL", [](int) { return syscall(SYS_tgkill, getpid(), gettid(), SIGKILL); }}},
                  killed},
        SRuleCase{"LimitsAreReadNotWritten",
                  {{"prlimit64 read", [](int) { return ReadLimit(RLIMIT_NOFILE); }},
                   {"getrlimit",
                    [](int) {
                        rlimit limit{};
                        return long{getrlimit(RLIMIT_AS, &limit)};
                    }}},
                  {{"prlimit64 write", [](int) { return RewriteLimit(RLIMIT_NOFILE); }},
                   {"setrlimit",
                    [](int) {
                        const rlimit none{0, 0};
                        return long{setrlimit(RLIMIT_CORE, &none)};
                    }}},
                  Refused(EPERM)},
        SRuleCase{"PrctlForNamesOnly",
                  AllowedPrctlForms(),
                  {Prctl(PR_SET_DUMPABLE, 0), Prctl(PR_SET_PDEATHSIG, SIGKILL), Prctl(PR_SET_CHILD_SUBREAPER, 1),
                   Prctl(PR_SET_NO_NEW_PRIVS, 1)},
                  Refused(EPERM)},
        // No terminal or device control: isatty() says no, whatever the descriptor.
        SRuleCase{"IoctlIsNoTerminal",
                  {},
                  {{"FIONREAD",
                    [](int fd) {
                        int bytes = 0;
                        return long{ioctl(fd, FIONREAD, &bytes)};
                    }},
                   {"FIOCLEX", [](int fd) { return long{ioctl(fd, FIOCLEX)}; }}},
                  Refused(ENOTTY)}),
    [](const auto& info) { return std::string(info.param.what); });

// Every fcntl command and prctl option beyond the allowed ones is refused, not only those
// named above: the lists are allow-lists.
TEST(FilterRule, EveryOtherFcntlCommandAndPrctlOptionIsRefused) {
    std::vector<SCall> others;
    for (int command = 0; command < 1100; command = command == 63 ? 1024 : command + 1) {
        const auto allowed = AllowedFcntlCommands();
        if (std::find(allowed.begin(), allowed.end(), command) == allowed.end())
            others.push_back(Fcntl(command, "fcntl " + std::to_string(command)));
    }
    for (int option = 0; option < 100; ++option) {
        const auto allowed = AllowedPrctlOptions();
        if (std::find(allowed.begin(), allowed.end(), option) == allowed.end()) others.push_back(Prctl(option));
    }
    const auto outcomes = Probe(others, true);
    ASSERT_EQ(outcomes.size(), others.size());
    for (size_t i = 0; i < others.size(); ++i) EXPECT_EQ(outcomes[i], Refused(EPERM)) << others[i].what;
}

}  // namespace
}  // namespace VK::Sandbox

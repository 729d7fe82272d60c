#include "SystemCallFilter.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>

#include <cerrno>
#include <csignal>

#include "sandbox/isolation/Policy.h"

namespace VK::Sandbox {

std::string FilterCalls() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) return "seccomp: no filter";
    int failures = 0;
    auto allow = [&](int call, unsigned count, auto... conditions) {
        if (call == __NR_SCMP_ERROR) return;
        failures += seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, count, conditions...) != 0;
    };
    for (const char* name : AllowedCalls()) allow(seccomp_syscall_resolve_name(name), 0);
    // Threads only: anything else clone makes is a new process. clone3 passes its flags in
    // memory the filter cannot read, so it answers ENOSYS and the C library falls back to clone.
    allow(SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    failures += seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0;
    for (const int command : AllowedFcntlCommands())
        allow(SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(command)));
    // Signals reach only the bot's own PID namespace. As its process 1 (pid 1 there) the bot
    // is immune to its own SIGKILL, so sending one to itself ends it as it would anywhere else.
    const scmp_datum_t sigkill = SIGKILL;
    allow(SCMP_SYS(kill), 1, SCMP_A1(SCMP_CMP_NE, sigkill));
    allow(SCMP_SYS(kill), 2, SCMP_A0(SCMP_CMP_NE, 1), SCMP_A1(SCMP_CMP_EQ, sigkill));
    failures += seccomp_rule_add(filter, SCMP_ACT_KILL_PROCESS, SCMP_SYS(kill), 2, SCMP_A0(SCMP_CMP_EQ, 1),
                                 SCMP_A1(SCMP_CMP_EQ, sigkill)) != 0;
    allow(SCMP_SYS(tkill), 1, SCMP_A1(SCMP_CMP_NE, sigkill));
    failures += seccomp_rule_add(filter, SCMP_ACT_KILL_PROCESS, SCMP_SYS(tkill), 1, SCMP_A1(SCMP_CMP_EQ, sigkill)) != 0;
    allow(SCMP_SYS(tgkill), 1, SCMP_A2(SCMP_CMP_NE, sigkill));
    failures +=
        seccomp_rule_add(filter, SCMP_ACT_KILL_PROCESS, SCMP_SYS(tgkill), 1, SCMP_A2(SCMP_CMP_EQ, sigkill)) != 0;
    // Only the plain form, which grows a file as writing would (within the file systems'
    // sizes); not the forms that punch, collapse, insert or zero ranges of a file.
    allow(SCMP_SYS(fallocate), 1, SCMP_A1(SCMP_CMP_EQ, 0));
    // Limits may be read, not changed.
    allow(SCMP_SYS(prlimit64), 1, SCMP_A2(SCMP_CMP_EQ, 0));
    for (const int option : AllowedPrctlOptions())
        allow(SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(option)));
    // No terminal or device control: isatty() says no.
    failures += seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOTTY), SCMP_SYS(ioctl), 0) != 0;
    const bool loaded = failures == 0 && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return loaded ? "" : "seccomp: the filter was refused";
}

}  // namespace VK::Sandbox

/*
 * Holds the sandbox's fixed lists as function-local static arrays, each handed out as a span over
 * storage that lasts for the whole program, so callers may keep the spans as long as they like.
 * The lists are only names, paths and numbers: nothing here looks at the host or applies them.
 * Each function gives one list, and the argument lists for fcntl and prctl go with the system
 * calls that are allowed only with those arguments.
 */
#include "Policy.h"

#include <fcntl.h>
#include <sys/prctl.h>

namespace VK::Sandbox {

// Entries are whole host paths, folders and single files alike, not patterns.
std::span<const char* const> ReadOnlyPaths() {
    static const char* const paths[] = {
        "/usr/lib", "/usr/lib64", "/usr/local/lib", "/lib", "/lib64", "/lib32", "/usr/lib32",
        "/etc/ld.so.cache", "/etc/localtime",
        // Debian's libblas.so.3 and liblapack.so.3 (numpy, for Python bots) are links through here.
        "/etc/alternatives",
    };
    // The array decays into a span of its ten entries.
    return paths;
}

std::span<const char* const> DevicePaths() {
    static const char* const paths[] = {"/dev/null", "/dev/zero", "/dev/urandom", "/dev/random"};
    return paths;
}

// Names are strings, so one list serves every architecture. Process creation, sockets, mounts,
// identity changes, kill, ioctl, fcntl and prctl are not in it; the last two are allowed only with
// the values listed below.
std::span<const char* const> AllowedCalls() {
    static const char* const calls[] = {
        // Files and descriptors (what they reach is bounded by the file view and Landlock).
        "read", "write", "readv", "writev", "pread64", "pwrite64", "preadv", "pwritev", "preadv2", "pwritev2",
        "lseek", "close", "close_range", "open", "openat", "openat2", "creat", "stat", "fstat", "lstat", "newfstatat",
        "statx", "statfs", "fstatfs", "access", "faccessat", "faccessat2", "readlink", "readlinkat", "getdents",
        "getdents64", "getcwd", "chdir", "fchdir", "mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "rename",
        "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat", "chmod", "fchmod", "fchmodat", "umask",
        "truncate", "ftruncate", "fsync", "fdatasync", "flock", "utimensat", "copy_file_range",
        "sendfile", "dup", "dup2", "dup3", "pipe", "pipe2", "poll", "ppoll", "select", "pselect6", "epoll_create",
        "epoll_create1", "epoll_ctl", "epoll_wait", "epoll_pwait", "epoll_pwait2", "eventfd", "eventfd2",
        "timerfd_create", "timerfd_settime", "timerfd_gettime",
        // The socket the host sends the cells' memory files over (no socket can be made).
        "recvmsg",
        // Memory.
        "brk", "mmap", "munmap", "mprotect", "mremap", "madvise", "msync", "mincore", "membarrier",
        // Threads, futexes and signals (the PID namespace holds only the bot's own process).
        "futex", "futex_waitv", "set_robust_list", "get_robust_list", "set_tid_address", "rseq", "arch_prctl",
        "exit", "exit_group", "restart_syscall", "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "rt_sigpending",
        "rt_sigtimedwait", "rt_sigsuspend", "sigaltstack", "pause", "alarm",
        "setitimer", "getitimer", "sched_yield", "sched_getaffinity", "sched_getparam", "sched_getscheduler",
        "sched_get_priority_max", "sched_get_priority_min",
        // Time, identity, randomness.
        "clock_gettime", "clock_getres", "clock_nanosleep", "nanosleep", "gettimeofday", "time", "times",
        "getrusage", "getrandom", "getpid", "getppid", "gettid", "getuid", "geteuid", "getgid", "getegid",
        "getresuid", "getresgid", "getgroups", "getpgrp", "getpgid", "getsid", "uname", "sysinfo", "getrlimit",
        "getcpu",
    };
    return calls;
}

// Integer constants from fcntl.h. F_GET_SEALS is here but F_ADD_SEALS is not, so a bot can read
// seals but not add them.
std::span<const int> AllowedFcntlCommands() {
    static const int commands[] = {F_DUPFD,     F_DUPFD_CLOEXEC, F_GETFD,     F_SETFD,     F_GETFL,
                                   F_SETFL,     F_GETLK,         F_SETLK,     F_SETLKW,    F_OFD_GETLK,
                                   F_OFD_SETLK, F_OFD_SETLKW,    F_GET_SEALS, F_GETPIPE_SZ};
    return commands;
}

// Four options: setting and reading thread names, reading the dumpable flag, and naming mappings.
// Nothing that changes privileges or touches another process is listed.
std::span<const int> AllowedPrctlOptions() {
    static const int options[] = {PR_SET_NAME, PR_GET_NAME, PR_GET_DUMPABLE, 0x53564d41 /* PR_SET_VMA */};
    return options;
}

}  // namespace VK::Sandbox

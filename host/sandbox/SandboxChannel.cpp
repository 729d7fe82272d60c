#include "SandboxChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>

#include "Futex.h"
#include "SharedCall.h"

extern char** environ;

namespace VK::Sandbox {

namespace {

// A bot call that answers within this many rounds is taken without sleeping: most answer
// in microseconds, and a sleep and wake-up would cost more than the call.
constexpr int spinRounds = 2000;
// While it sleeps, the host looks this often whether the bot's process has died.
constexpr int64_t deathCheckNs = 1000000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

std::string ReasonOf(int status) {
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return name ? std::string("SIG") + name : "signal " + std::to_string(WTERMSIG(status));
    }
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

}  // namespace

std::string HelperPath(const SSandboxSettings& settings) {
    if (!settings.helper.empty()) return settings.helper;
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "varnok-bot-sandbox";
    const std::string program(self, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/') + 1) + "varnok-bot-sandbox";
}

std::unique_ptr<CSandboxChannel> CSandboxChannel::Open(const std::string& library, const SSandboxSettings& settings,
                                                       std::string& error, std::string& loadError) {
    error.clear();
    loadError.clear();
    std::unique_ptr<CSandboxChannel> channel(new CSandboxChannel());
    channel->timeLimitMs = settings.timeLimitMs;
    const std::string helper = HelperPath(settings);
    if (access(helper.c_str(), X_OK) != 0) {
        error = "no sandbox helper at " + helper;
        return nullptr;
    }

    channel->memory = memfd_create("varnok-bot", MFD_CLOEXEC);
    if (channel->memory >= 0 && channel->memory <= sharedFd) {
        // dup2 onto the same number would keep close-on-exec: move it out of the way.
        const int moved = fcntl(channel->memory, F_DUPFD_CLOEXEC, sharedFd + 1);
        close(channel->memory);
        channel->memory = moved;
    }
    if (channel->memory < 0 || ftruncate(channel->memory, cellsOffset) != 0) {
        error = std::string("no shared memory: ") + std::strerror(errno);
        return nullptr;
    }
    void* page = mmap(nullptr, cellsOffset, PROT_READ | PROT_WRITE, MAP_SHARED, channel->memory, 0);
    if (page == MAP_FAILED) {
        error = std::string("no shared memory: ") + std::strerror(errno);
        return nullptr;
    }
    channel->shared = new (page) SSharedCall();

    // Above the helper's fixed descriptors: dup2 onto the same number would keep close-on-exec.
    if (settings.outputCapture > 0 && !channel->output.Open(settings.outputCapture, outputFd + 1)) {
        error = std::string("no file for its output: ") + std::strerror(errno);
        return nullptr;
    }

    const std::string memoryMb = std::to_string(settings.memoryLimitMb);
    const std::string parent = std::to_string(getpid());
    const bool capture = channel->output.Descriptor() >= 0;
    char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(library.c_str()),
                    const_cast<char*>(memoryMb.c_str()), const_cast<char*>(parent.c_str()),
                    capture ? const_cast<char*>("capture") : nullptr, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel->memory, sharedFd);
    if (capture) posix_spawn_file_actions_adddup2(&actions, channel->output.Descriptor(), outputFd);
    const int spawned = posix_spawn(&channel->pid, helper.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        channel->pid = -1;
        error = "cannot start " + helper + ": " + std::strerror(spawned);
        return nullptr;
    }

    channel->timeLimitMs = settings.loadTimeLimitMs ? settings.loadTimeLimitMs : settings.timeLimitMs;
    const bool loaded = channel->AwaitAnswer(CALL_IDLE);
    channel->timeLimitMs = settings.timeLimitMs;
    if (!loaded) {
        error = "failed while loading: " + channel->failureReason;
        return nullptr;
    }
    if (channel->shared->loaded != 1) {  // no library, or no "update": the helper ends
        const char* reason = channel->shared->loadError;
        loadError.assign(reason, strnlen(reason, sizeof channel->shared->loadError));
        return nullptr;
    }
    return channel;
}

CSandboxChannel::~CSandboxChannel() {
    if (pid > 0 && !reaped) {
        shared->state.store(CALL_QUIT, std::memory_order_seq_cst);
        FutexWake(shared->state);
        // The library's own clean-up runs as it would when the host unloads it.
        const int exitWatch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (exitWatch >= 0) {
            pollfd watch{exitWatch, POLLIN, 0};
            poll(&watch, 1, static_cast<int>(std::min<uint32_t>(timeLimitMs, INT_MAX)));
            close(exitWatch);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        else KillAndReap();
    }
    if (cells) munmap(cells, cellBytes);
    if (shared) munmap(shared, cellsOffset);
    if (memory >= 0) close(memory);
}

SExchange& CSandboxChannel::Record() { return shared->record; }

int32_t* CSandboxChannel::Cells(size_t count) {
    const size_t bytes = count * sizeof(int32_t);
    if (bytes <= cellBytes && cells) return cells;
    if (ftruncate(memory, static_cast<off_t>(cellsOffset + bytes)) != 0) return nullptr;
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, cellsOffset);
    if (view == MAP_FAILED) return nullptr;
    if (cells) munmap(cells, cellBytes);
    cells = static_cast<int32_t*>(view);
    cellBytes = bytes;
    return cells;
}

CSandboxChannel::EOutcome CSandboxChannel::Call(bool withCells) {
    if (failed) return EOutcome::failed;
    shared->withCells = withCells && cells ? 1 : 0;
    shared->cellBytes = cellBytes;
    shared->outcome = OUTCOME_NONE;
    shared->state.store(CALL_PENDING, std::memory_order_seq_cst);
    FutexWake(shared->state);
    if (!AwaitAnswer(CALL_PENDING)) return EOutcome::failed;
    switch (shared->outcome) {
    case OUTCOME_THREW:
        return EOutcome::threw;
    case OUTCOME_MEMORY:
        Fail("memory limit");
        return EOutcome::failed;
    default:
        return EOutcome::returned;
    }
}

bool CSandboxChannel::AwaitAnswer(uint32_t handedOver) {
    for (int round = 0; round < spinRounds; ++round) {
        if (shared->state.load(std::memory_order_acquire) != handedOver) return true;
        CpuRelax();
    }
    const int64_t deadline = NowNs() + int64_t{timeLimitMs} * 1000000;
    // Announce the sleep before looking again, so that the helper's answer either is seen
    // here or wakes the sleep.
    shared->hostWaiting.store(1, std::memory_order_seq_cst);
    bool answered = false;
    for (;;) {
        if (shared->state.load(std::memory_order_seq_cst) != handedOver) {
            answered = true;
            break;
        }
        if (ChildEnded()) {
            Fail(shared->outcome == OUTCOME_MEMORY ? "memory limit" : ReasonOf(status));
            break;
        }
        const int64_t left = deadline - NowNs();
        if (left <= 0) {
            KillAndReap();
            Fail("time limit");
            break;
        }
        FutexWait(shared->state, handedOver, std::min(left, deathCheckNs));
    }
    shared->hostWaiting.store(0, std::memory_order_relaxed);
    return answered;
}

bool CSandboxChannel::ChildEnded() {
    if (reaped) return true;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    reaped = true;
    return true;
}

void CSandboxChannel::Fail(const std::string& reason) {
    if (!reaped) KillAndReap();
    failed = true;
    failureReason = reason;
}

void CSandboxChannel::KillAndReap() {
    if (pid <= 0 || reaped) return;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
}

}  // namespace VK::Sandbox

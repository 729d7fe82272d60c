// The end of a helper: asked to quit, killed when it does not or when it fails, and always
// reaped; how it ended, in the words of the failure line.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "SandboxChannel.h"
#include "sandbox/channel/HandOver.h"
#include "sandbox/channel/SharedCall.h"

namespace VK::Sandbox {

namespace {

// The helper is the first process of its PID namespace: it ends a deadly signal by exit
// status 128 + signal and names the signal in the shared page.
std::string ReasonOf(int status, int32_t endSignal) {
    int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (WIFEXITED(status) && endSignal > 0 && endSignal < 65 && WEXITSTATUS(status) == 128 + endSignal)
        signal = endSignal;
    if (signal) {
        const char* name = sigabbrev_np(signal);
        return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
    }
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

}  // namespace

void CSandboxChannel::End() {
    if (pid > 0 && !reaped) {
        PostCall(*shared, CALL_QUIT);
        Resume();
        WakeToEnd();
        // The library's own clean-up runs as it would when the host unloads it.
        const int exitWatch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (exitWatch >= 0) {
            pollfd watch{exitWatch, POLLIN, 0};
            poll(&watch, 1, static_cast<int>(std::min<uint32_t>(timeLimitMs, INT_MAX)));
            close(exitWatch);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        else KillAndReap();
        // What it wrote while it unloaded (logged output has no call left to go with).
        PassOn();
    }
}

CSandboxChannel::~CSandboxChannel() {
    End();
    if (cells) munmap(cells, cellBytes);
    if (shared) munmap(shared, cellsOffset);
    if (memory >= 0) close(memory);
    if (cellsSocket >= 0) close(cellsSocket);
    if (lifeline >= 0) close(lifeline);
    for (const SAppendFile& file : appendFiles) close(file.privateFile);
}

bool CSandboxChannel::ChildEnded() {
    if (reaped) return true;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    reaped = true;
    return true;
}

void CSandboxChannel::FailAsEnded() {
    // A helper that hit the memory limit says so before it ends.
    const bool outOfMemory = AnsweredOutcome(shared->outcome) == EBotCallOutcome::failed;
    Fail(outOfMemory ? "memory limit" : ReasonOf(status, shared->endSignal));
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

#include "HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace VK::Tournament {

namespace {

using Clock = std::chrono::steady_clock;

// Process groups of the hosts running now, for the interrupt. A host is started and
// entered here under `starting`, which the interrupt takes before it kills them: no host
// can have started without being known when the runner stops.
constexpr size_t maxRunning = 1024;
std::atomic<pid_t> running[maxRunning];
std::mutex starting;

void Track(pid_t child, bool add) {
    for (auto& slot : running) {
        pid_t expected = add ? 0 : child;
        if (slot.compare_exchange_strong(expected, add ? child : 0)) return;
    }
}

// A descriptor at 10 or above, so that the child's dup2 onto 0 to 3 never overwrites one
// still to be moved.
int High(int fd) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

struct SPipe {
    int read = -1, write = -1;
    bool Make() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read = High(fds[0]);
        write = High(fds[1]);
        return read >= 0 && write >= 0;
    }
    void Close() {
        if (read >= 0) close(read);
        if (write >= 0) close(write);
        read = write = -1;
    }
};

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void StartChild(const char* program, const char* folder, pid_t parent, int in, const SPipe& out,
                             const SPipe& err, const SPipe& result) {
    setpgid(0, 0);
    // Dies with the runner's thread; a runner already gone is checked after the request.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (dup2(in, 0) < 0 || dup2(out.write, 1) < 0 || dup2(err.write, 2) < 0 || dup2(result.write, 3) < 0) _exit(127);
    if (chdir(folder) != 0) _exit(127);
    // The bot sandbox makes each bot's file view with the host's umask, for a user of the
    // bot's own: a mask that hides new folders from others (077) would lock every bot out.
    // Reading and searching are let through; the rest of the mask stays.
    umask(umask(0) & 022);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaction(signal, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    char* argv[] = {const_cast<char*>("Varnok"), nullptr};
    execve(program, argv, environ);
    _exit(127);
}

// Appends what is there to read; false at end of file. Past `limit` it is read and dropped.
bool Drain(int fd, std::string& into, size_t limit) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            const size_t room = into.size() < limit ? limit - into.size() : 0;
            into.append(buffer, std::min(room, static_cast<size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && errno == EAGAIN;
    }
}

}  // namespace

void InstallInterruptHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // The signals wait for a thread of their own (threads made later inherit them
        // blocked), which stops the hosts in ordinary code: it can wait for a host being
        // started.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::thread([signals] {
            int signal = 0;
            while (sigwait(&signals, &signal) != 0) {}
            std::lock_guard hold(starting);
            for (auto& slot : running)
                if (const pid_t child = slot.load(); child > 0) kill(-child, SIGKILL);
            _exit(128 + signal);
        }).detach();
    });
}

SHostRun RunHost(const std::filesystem::path& program, const std::filesystem::path& folder, int seconds, int graceMs) {
    SHostRun run;
    SPipe out, err, result;
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || !out.Make() || !err.Make() || !result.Make()) {
        run.error = std::string("cannot start Varnok: ") + std::strerror(errno);
        if (in >= 0) close(in);
        out.Close(), err.Close(), result.Close();
        return run;
    }
    const std::string programText = program.string(), folderText = folder.string();
    const pid_t parent = getpid();
    pid_t child;
    {
        std::lock_guard hold(starting);
        child = fork();
        if (child == 0) StartChild(programText.c_str(), folderText.c_str(), parent, in, out, err, result);
        if (child > 0) Track(child, true);
    }
    close(in);
    close(out.write), close(err.write), close(result.write);
    out.write = err.write = result.write = -1;
    if (child < 0) {
        run.error = std::string("cannot start Varnok: ") + std::strerror(errno);
        out.Close(), err.Close(), result.Close();
        return run;
    }
    for (int fd : {out.read, err.read, result.read}) fcntl(fd, F_SETFL, O_NONBLOCK);

    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    bool exited = false;
    struct SStream {
        int fd;
        std::string* into;
        size_t limit;
        bool open = true;
    } streams[] = {{out.read, &run.output, maxKept}, {err.read, &run.errors, maxKept}, {result.read, &run.result, 16 * maxKept}};
    auto anyOpen = [&] { return streams[0].open || streams[1].open || streams[2].open; };
    // After the host has gone, its group (bot helpers included) is killed; what they wrote is
    // drained for a moment longer, never waited for past that.
    Clock::time_point drainUntil{};
    while (!exited || anyOpen()) {
        const auto now = Clock::now();
        if (!exited && now >= deadline && !run.stopAsked) {
            // The host alone: its bots would die of it.
            run.stopAsked = true;
            kill(child, SIGTERM);
            deadline = now + std::chrono::milliseconds(std::max(0, graceMs));
        } else if (!exited && now >= deadline && !run.timedOut) {
            run.timedOut = true;
            kill(-child, SIGKILL);
        }
        if (exited && now >= drainUntil) break;
        pollfd fds[4];
        int count = 0;
        for (const SStream& s : streams)
            if (s.open) fds[count++] = {s.fd, POLLIN, 0};
        const bool watchPid = !exited && pidfd >= 0;
        if (watchPid) fds[count++] = {pidfd, POLLIN, 0};
        const auto until = exited ? drainUntil : deadline;
        int wait = static_cast<int>(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1));
        if (!exited && pidfd < 0) wait = std::min(wait, 5);  // no pidfd: look at the child often
        if (poll(fds, static_cast<nfds_t>(count), wait) < 0 && errno != EINTR) break;
        for (SStream& s : streams)
            if (s.open) s.open = Drain(s.fd, *s.into, s.limit);
        // Ended (a zombie still holds its pid, so its group id cannot be taken yet): the group
        // is killed before the host is reaped.
        siginfo_t info{};
        if (!exited && (run.timedOut || !watchPid || (fds[count - 1].revents & POLLIN)) &&
            waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT | (run.timedOut ? 0 : WNOHANG)) == 0 &&
            info.si_pid == child) {
            kill(-child, SIGKILL);
            while (waitpid(child, &run.status, 0) < 0 && errno == EINTR) {}
            exited = true;
            drainUntil = Clock::now() + std::chrono::seconds(2);
        }
    }
    if (!exited) {
        kill(-child, SIGKILL);
        while (waitpid(child, &run.status, 0) < 0 && errno == EINTR) {}
    }
    if (pidfd >= 0) close(pidfd);
    Track(child, false);
    out.Close(), err.Close(), result.Close();
    return run;
}

}  // namespace VK::Tournament

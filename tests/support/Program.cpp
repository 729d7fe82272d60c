#include "Program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace VK::TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

// What the child reports through a close-on-exec pipe when it cannot become the program;
// end of file there means the exec worked.
struct SStartFailure {
    int step;
    int error;
};
enum EStep { changeFolder = 1, boundMemory, takeTerminal, execute };

std::string StepText(int step, const Program& program) {
    switch (step) {
    case changeFolder: return "cannot change into " + program.folder;
    case boundMemory: return "cannot bound its address space";
    case takeTerminal: return "cannot make the terminal its own";
    default: return "cannot run it";
    }
}

std::string Resolved(const std::string& path) {
    if (path.find('/') != std::string::npos) return path;
    const char* searched = std::getenv("PATH");
    std::string folders = searched ? searched : "/usr/bin:/bin";
    for (size_t from = 0; from <= folders.size();) {
        const size_t end = std::min(folders.find(':', from), folders.size());
        const std::string folder = end == from ? "." : folders.substr(from, end - from);
        const std::string candidate = folder + "/" + path;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        from = end + 1;
    }
    throw std::runtime_error("no program " + path + " in PATH");
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Standard input: the given bytes in an anonymous file, read to its end like a real file.
int InputFile(const std::string& input) {
    const int fd = memfd_create("program-input", MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
    for (size_t done = 0; done < input.size();) {
        const ssize_t wrote = write(fd, input.data() + done, input.size() - done);
        if (wrote <= 0) {
            close(fd);
            throw std::runtime_error("cannot write a program's input");
        }
        done += static_cast<size_t>(wrote);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// A pseudo-terminal: the main side for the test, the other for the program.
std::pair<int, int> Terminal() {
    const int main = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (main < 0 || grantpt(main) != 0 || unlockpt(main) != 0 || ptsname_r(main, name, sizeof name) != 0) {
        if (main >= 0) close(main);
        throw std::runtime_error("no pseudo-terminal");
    }
    const int other = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (other < 0) {
        close(main);
        throw std::runtime_error(std::string("cannot open ") + name);
    }
    return {main, other};
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void FailToStart(int report, int step) {
    const SStartFailure failure{step, errno};
    [[maybe_unused]] const ssize_t ignored = write(report, &failure, sizeof failure);
    _exit(127);
}

[[noreturn]] void BecomeProgram(const char* path, char* const* argv, const char* folder, rlim_t memoryBytes,
                                bool terminal, int input, int output, int errors, int report) {
    const auto fail = [report](int step) { FailToStart(report, step); };
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (terminal && (setsid() < 0 || ioctl(input, TIOCSCTTY, 0) != 0)) fail(takeTerminal);
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0)
        fail(execute);
    if (folder && chdir(folder) != 0) fail(changeFolder);
    if (memoryBytes > 0) {
        const rlimit limit{memoryBytes, memoryBytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) fail(boundMemory);
    }
    // The program gets standard input, output and error, and nothing else of the test's.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execv(path, argv);
    FailToStart(report, execute);
}

}  // namespace

RunningProgram::RunningProgram(const Program& program) : deadline(Clock::now() + program.timeout) {
    const std::string path = Resolved(program.path);
    std::vector<std::string> words = {program.path};
    words.insert(words.end(), program.arguments.begin(), program.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int input = -1;
    if (program.terminal) std::tie(terminal, input) = Terminal();
    else input = InputFile(program.input);
    int out[2], err[2], report[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    const rlim_t memoryBytes = static_cast<rlim_t>(program.memoryMegabytes) * 1024 * 1024;
    pid = fork();
    if (pid == 0)
        BecomeProgram(path.c_str(), argv.data(), program.folder.empty() ? nullptr : program.folder.c_str(), memoryBytes,
                      program.terminal, input, out[1], err[1], report[1]);
    close(input);
    close(out[1]);
    close(err[1]);
    close(report[1]);
    output = out[0];
    errors = err[0];
    SStartFailure failure{};
    ssize_t got;
    while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (pid < 0 || got > 0) {
        if (pid > 0) Reap(true);
        CloseIfOpen(output);
        CloseIfOpen(errors);
        CloseIfOpen(terminal);
        const std::string why =
            pid < 0 ? "fork failed" : StepText(failure.step, program) + ": " + std::strerror(failure.error);
        throw std::runtime_error(program.path + ": " + why);
    }
}

RunningProgram::~RunningProgram() {
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        Reap(true);
    }
    CloseIfOpen(output);
    CloseIfOpen(errors);
    CloseIfOpen(terminal);
}

void RunningProgram::Reap(bool block) {
    if (reaped) return;
    pid_t got;
    while ((got = waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    reaped = got == pid || got < 0;
}

RunningProgram::EStop RunningProgram::Collect(Clock::time_point until, const std::function<bool()>* condition) {
    char buffer[65536];
    for (;;) {
        if (condition && (*condition)()) return EStop::Condition;
        if (output < 0 && errors < 0 && reaped) return EStop::Ended;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return EStop::Deadline;
        // Short waits while there is a condition to ask or an ending to notice.
        const bool streamsOpen = output >= 0 || errors >= 0;
        const auto step = std::min(left, std::chrono::milliseconds(condition || !streamsOpen ? 20 : 200));
        pollfd fds[3] = {{output, POLLIN, 0}, {errors, POLLIN, 0}, {terminalClosed ? -1 : terminal, POLLIN, 0}};
        if (poll(fds, 3, static_cast<int>(step.count())) > 0) {
            for (pollfd& fd : fds) {
                if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t got = read(fd.fd, buffer, sizeof buffer);
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (fd.fd == terminal) {
                    // What the terminal echoes is not the program's output; once the program
                    // has let go of it (EIO) there is nothing more to read.
                    if (got <= 0) terminalClosed = true;
                    continue;
                }
                std::string& into = fd.fd == output ? result.output : result.errors;
                if (got > 0) into.append(buffer, static_cast<size_t>(got));
                else CloseIfOpen(fd.fd == output ? output : errors);
            }
        }
        Reap(false);
    }
}

bool RunningProgram::WaitUntil(const std::function<bool()>& condition) {
    return Collect(deadline, &condition) == EStop::Condition;
}

void RunningProgram::Pause(std::chrono::milliseconds duration) {
    Collect(std::min(deadline, Clock::now() + duration), nullptr);
}

bool RunningProgram::Type(std::string_view keys) {
    if (terminal < 0) throw std::logic_error("Type needs a program started with a terminal");
    for (size_t done = 0; done < keys.size();) {
        const ssize_t wrote = write(terminal, keys.data() + done, keys.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

void RunningProgram::Signal(int signal) const {
    if (!reaped) kill(pid, signal);
}

SRunResult RunningProgram::Finish() {
    if (Collect(deadline, nullptr) == EStop::Deadline && !reaped) {
        kill(pid, SIGKILL);
        result.timedOut = true;
    }
    Reap(true);
    CloseIfOpen(output);
    CloseIfOpen(errors);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

SRunResult RunProgram(const Program& program) { return RunningProgram(program).Finish(); }

}  // namespace VK::TestSupport

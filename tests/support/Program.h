// The one way tests run a program: an argument vector (no shell), a working folder, the
// input it reads, a deadline and an address-space bound; standard output and standard error
// come back apart, with how it ended. RunProgram is the whole run; RunningProgram is for a
// test that acts while the program runs (a signal, keys on a terminal, its process id).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VK::TestSupport {

// What to run, said in one expression: Program(path, {arguments}).In(folder).Input(text)...
class Program {
public:
    // With a '/' in it, `path` is that file; without, the program of that name in PATH.
    explicit Program(std::string path, std::vector<std::string> arguments = {})
        : path(std::move(path)), arguments(std::move(arguments)) {}

    // The working directory (else the test's own).
    Program& In(std::string directory) { return folder = std::move(directory), *this; }
    // Standard input: these bytes, then end of file (else end of file at once).
    Program& Input(std::string bytes) { return input = std::move(bytes), *this; }
    // Killed with SIGKILL once this has passed since the start (else a minute).
    Program& Timeout(std::chrono::milliseconds limit) { return timeout = limit, *this; }
    // Its address space bounded to this many megabytes (else unbounded).
    Program& MemoryBound(int megabytes) { return memoryMegabytes = megabytes, *this; }
    // Standard input a pseudo-terminal that RunningProgram::Type writes to, instead of Input.
    Program& OnTerminal() { return terminal = true, *this; }

    std::string path;
    std::vector<std::string> arguments;  // after the program's name
    std::string folder;
    std::string input;
    std::chrono::milliseconds timeout = std::chrono::minutes(1);
    int memoryMegabytes = 0;
    bool terminal = false;
};

struct SRunResult {
    std::string output;  // standard output
    std::string errors;  // standard error
    int exitCode = -1;   // -1 when it ended by a signal or was killed at the timeout
    int signal = 0;      // the signal that ended it, else 0
    bool timedOut = false;
};

class RunningProgram {
public:
    // Starts the program; throws std::runtime_error when it cannot be started (a missing
    // or unexecutable file, an unknown name), so a test never mistakes that for an exit code.
    explicit RunningProgram(const Program& program);
    // Kills a program that is still running.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t Pid() const { return pid; }

    // Collects output until `condition` holds (asked every 20 ms), the program has ended or
    // the deadline has passed; true when the condition held.
    bool WaitUntil(const std::function<bool()>& condition);
    // Collects output for a while (or until the program ends).
    void Pause(std::chrono::milliseconds duration);
    // Writes keys to the terminal (Program::terminal); false once the program has let go of it.
    bool Type(std::string_view keys);
    void Signal(int signal) const;
    // Collects output until the program has ended and closed both streams, or kills it at
    // the deadline; then how it ended.
    SRunResult Finish();

private:
    enum class EStop { Condition, Ended, Deadline };
    EStop Collect(std::chrono::steady_clock::time_point until, const std::function<bool()>* condition);
    void Reap(bool block);

    pid_t pid = -1;
    int output = -1, errors = -1, terminal = -1;
    std::chrono::steady_clock::time_point deadline;
    bool terminalClosed = false;
    bool reaped = false;
    int status = 0;
    SRunResult result;
};

SRunResult RunProgram(const Program& program);

}  // namespace VK::TestSupport

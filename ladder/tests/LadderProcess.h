// The ladder's programs as the whole-program tests run them: a child process with its
// standard output and error in files of a folder, killed at the end. The one place these
// tests start processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace VK::Ladder::Testing {

class LadderProcess {
public:
    // Starts `argv` with `environment` (NAME=VALUE) added; output into folder/name.out|err.
    LadderProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& folder, const std::string& name);
    ~LadderProcess();
    LadderProcess(const LadderProcess&) = delete;
    LadderProcess& operator=(const LadderProcess&) = delete;

    bool Running();
    void Kill();  // SIGKILL, and reaped
    // Waits up to `seconds` for it to end; its exit code, -1 when killed by a signal, -2 still running.
    int Wait(int seconds);
    std::string Output() const;
    std::string Errors() const;
    // Waits up to `seconds` for standard output to hold `text`.
    bool WaitForOutput(const std::string& text, int seconds);

private:
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
    std::string out, err;
};

// Runs a program to its end (at most `seconds`) and gives its standard output.
std::string RunToEnd(const std::vector<std::string>& argv, const std::string& folder, int seconds = 60);

}  // namespace VK::Ladder::Testing

// Runs one Varnok in a match folder as the runner's child: its result comes back on a pipe
// (descriptor 3, `GameResult /dev/fd/3`) that no bot holds, its output on pipes the runner
// reads (kept up to a bound), and it cannot outlive the runner: it gets SIGKILL when the
// thread that started it goes, and its process group is killed when it ends or overruns.
// At the deadline it is first asked to stop (SIGTERM, to the host alone: the match ends
// between bot calls with its result written); only a host that has not ended `graceMs`
// later is killed.
#pragma once

#include <filesystem>
#include <string>

namespace VK::Tournament {

struct SHostRun {
    std::string error;     // could not start
    bool stopAsked = false;  // asked to stop at the deadline
    bool timedOut = false;   // killed: it had not ended within the grace after the request
    int status = 0;        // waitpid status
    std::string result;    // what it wrote on descriptor 3
    std::string output, errors;  // standard output and error, each cut at `maxKept` bytes
};

constexpr size_t maxKept = 1 << 20;

SHostRun RunHost(const std::filesystem::path& program, const std::filesystem::path& folder, int seconds, int graceMs);

// From now on SIGINT and SIGTERM kill the hosts still running before the program ends.
// Called before any thread is made.
void InstallInterruptHandler();

}  // namespace VK::Tournament

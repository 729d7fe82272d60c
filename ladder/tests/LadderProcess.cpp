/*
 * Runs one child program with a filtered environment, its standard output and error sent to files,
 * and tracks its end by polling waitpid. The constructor forks and execs at once. Wait, Running,
 * Kill and the destructor share the pid, the collected status and the `ended` flag, so the child
 * is reaped once and later calls return the stored exit code. Output and Errors reread the files
 * on each call, which lets WaitForOutput poll them while the child runs.
 */
#include "LadderProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Arena.h"

extern char** environ;

namespace VK::Ladder::Testing {

LadderProcess::LadderProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                             const std::string& folder, const std::string& name)
    : out(folder + "/" + name + ".out"), err(folder + "/" + name + ".err") {
    std::vector<std::string> env;
    // The test's own VARNOK_LADDER_ variables are dropped, so the child sees only those passed in
    // `environment`, which are appended after.
    for (char** e = environ; *e; ++e)
        if (!std::string(*e).starts_with("VARNOK_LADDER_")) env.push_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> args, envs;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    // O_CLOEXEC keeps these descriptors out of the exec'd program except as the copies dup2 makes
    // onto 1 and 2, which do not carry the flag.
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid = fork();
    if (pid == 0) {
        // The child gets SIGKILL when the test process dies, so a crashed test leaves no server
        // running.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        execve(args[0], args.data(), envs.data());
        // 127 is the exit code Wait reports when execve failed.
        _exit(127);
    }
    close(outFd);
    close(errFd);
}

LadderProcess::~LadderProcess() { Kill(); }

// With zero seconds the deadline has already passed after one waitpid, so this checks once without
// sleeping and gets -2 while the child is alive.
bool LadderProcess::Running() { return Wait(0) == -2; }

void LadderProcess::Kill() {
    if (pid <= 0 || ended) return;
    kill(pid, SIGKILL);
    // The child is reaped here, within 30 seconds, so it is not left a zombie.
    Wait(30);
}

int LadderProcess::Wait(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ended) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= until) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Later calls skip the loop once `ended` is set and decode the same stored status again.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string LadderProcess::Output() const { return TestSupport::ReadFile(out); }
std::string LadderProcess::Errors() const { return TestSupport::ReadFile(err); }

bool LadderProcess::WaitForOutput(const std::string& text, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until || !Running()) return Output().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string RunToEnd(const std::vector<std::string>& argv, const std::string& folder, int seconds) {
    // The counter gives each run its own file names, so runs into the same folder do not overwrite
    // each other's output.
    static int count = 0;
    LadderProcess process(argv, {}, folder, "run-" + std::to_string(++count));
    process.Wait(seconds);
    return process.Output();
}

}  // namespace VK::Ladder::Testing

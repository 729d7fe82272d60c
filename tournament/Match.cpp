#include "Match.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

namespace VK::Tournament {

namespace fs = std::filesystem;

namespace {

constexpr const char* resultFile = "result.json";
constexpr const char* replayFile = "replay.vkr";

// Process groups of the matches running now, for the interrupt. A match is started and
// entered here under `starting`, which the interrupt takes before it kills them: no match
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

struct SExit {
    bool timedOut = false;
    int status = 0;  // waitpid status
    std::string error;  // could not start
};

// Waits for the child, killing its process group at the deadline.
SExit WaitWithLimit(pid_t child, int seconds) {
    SExit exit;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        pollfd fd = {pidfd, POLLIN, 0};
        int ready;
        do ready = poll(&fd, 1, seconds * 1000);
        while (ready < 0 && errno == EINTR);
        close(pidfd);
        exit.timedOut = ready == 0;
    } else {
        // Kernels without pidfd: poll the child's state.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (waitpid(child, &exit.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                exit.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!exit.timedOut) {
            kill(-child, SIGKILL);  // helpers it left behind
            return exit;
        }
    }
    // The whole group: Varnok and any helper process it started.
    kill(-child, SIGKILL);
    while (waitpid(child, &exit.status, 0) < 0 && errno == EINTR) {}
    return exit;
}

SExit RunVarnok(const fs::path& program, const fs::path& folder, int seconds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Varnok waits for <return> at its end: empty input lets it go at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "stdout.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "stderr.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Caught signals fall back to their default at exec; ignored ones would stay ignored.
    sigset_t none, ignorable;
    sigemptyset(&none);
    sigemptyset(&ignorable);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&ignorable, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &ignorable);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* argv[] = {const_cast<char*>("Varnok"), nullptr};
    pid_t child = 0;
    int failed;
    {
        std::lock_guard hold(starting);
        failed = posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
        if (failed == 0) Track(child, true);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        SExit exit;
        exit.error = "cannot start " + program.string() + ": " + std::strerror(failed);
        return exit;
    }
    const SExit exit = WaitWithLimit(child, seconds);
    Track(child, false);
    return exit;
}

std::string SignalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// A link that may already be there: made by another match of the plan, maybe on another
// machine, at the same moment.
bool LinkOnce(const fs::path& target, const fs::path& link, std::error_code& ec) {
    fs::create_symlink(target, link, ec);
    if (ec == std::errc::file_exists && fs::is_symlink(link)) ec.clear();
    return !ec;
}

// What every match of the plan reads, in the plan folder: the renderer beside the program,
// and per entrant a team folder of links to its copy (the host loads every bot file as a bot
// of its own). Made once and shared, so that a match folder costs few files to make.
bool PrepareShared(const SPlan& plan, const fs::path& planRoot, const SProgramFiles& files, std::error_code& ec) {
    fs::create_directories(planRoot / "renderers", ec);
    if (ec || !LinkOnce(fs::absolute(files.renderer), planRoot / "renderers" / "Quiet.so", ec)) return false;
    for (const SEntrant& e : plan.entrants) {
        const fs::path team = planRoot / "teams" / e.name;
        fs::create_directories(team, ec);
        for (int32_t copy = 1; copy <= e.copies && !ec; ++copy)
            LinkOnce(fs::path("..") / ".." / "entrants" / (e.name + ".so"), team / (e.name + "-" + std::to_string(copy) + ".so"), ec);
        if (ec) return false;
    }
    return true;
}

bool Prepare(const SPlan& plan, const SMatchSpec& match, const fs::path& planFolder, const fs::path& folder,
             const SProgramFiles& files, std::string& error) {
    std::error_code ec;
    const fs::path planRoot = fs::absolute(planFolder);
    if (!PrepareShared(plan, planRoot, files, ec)) return error = "cannot prepare " + planRoot.string() + ": " + ec.message(), false;
    fs::remove_all(folder, ec);  // a match cut short earlier starts afresh
    fs::create_directories(folder, ec);
    if (ec) return error = "cannot create " + folder.string() + ": " + ec.message(), false;
    // Blue/ and Red/ keep the bots' file names (Blue/NAME-1.so) that crash lines are read by.
    for (const auto& [side, entrant] : {std::pair{"Blue", match.blue}, std::pair{"Red", match.red}})
        if (!ec) fs::create_directory_symlink(fs::path("..") / ".." / "teams" / plan.entrants[entrant].name, folder / side, ec);
    if (ec) return error = "cannot prepare " + folder.string() + ": " + ec.message(), false;
    if (!WriteFileAtomically(folder / "config.cfg", MatchConfig(plan, match)))
        return error = "cannot write " + (folder / "config.cfg").string(), false;
    return true;
}

SOutcome Failed(const std::string& why, ESide culprit = ESide::None) {
    SOutcome outcome;
    outcome.result = EResult::Failed;
    outcome.failure = why;
    outcome.culprit = culprit;
    return outcome;
}

}  // namespace

void InstallInterruptHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // The signals wait for a thread of their own (threads made later inherit them
        // blocked), which stops the matches in ordinary code: it can wait for a match being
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

SProgramFiles ProgramFilesBeside(const fs::path& folder) {
    return {folder / "Varnok", folder / "Renderers" / "Quiet.so"};
}

fs::path MatchFolder(const fs::path& planFolder, int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lld", static_cast<long long>(index));
    return planFolder / "matches" / name;
}

std::string MatchConfig(const SPlan& plan, const SMatchSpec& match) {
    std::ostringstream config;
    config << "GameSharedTime " << (plan.sharedTime ? 1 : 0) << "\n"
           << "GameRenderingSpeed 0\n"
           << "GameRandom 0\n"
           << "GameSeed " << match.seed << "\n"
           << "GameCycleLimit " << plan.cycleLimit << "\n"
           << "Renderers ../../renderers\nRenderer Quiet\n"
           << "Rules ../../rules\nRule " << plan.rules[match.rules].name << "\n"
           << "Maps ../../maps\nMap " << plan.maps[match.map].name << "\n"
           << "BlueBots Blue\nRedBots Red\n"
           << "GameResult " << resultFile << "\n";
    if (plan.replays) config << "GameReplay " << replayFile << "\n";
    return config.str();
}

std::optional<SCrash> FindCrashLine(const std::string& errors) {
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("bot ")) continue;
        const size_t crashed = line.find(") crashed with ");
        if (crashed == std::string::npos) continue;
        const size_t open = line.rfind(" (", crashed);
        if (open == std::string::npos || open < 4) continue;
        const std::string file = line.substr(open + 2, crashed - open - 2);
        SCrash crash{line, ESide::None};
        const std::string plain = file.starts_with("./") ? file.substr(2) : file;
        if (plain.starts_with("Blue/")) crash.side = ESide::Blue;
        else if (plain.starts_with("Red/")) crash.side = ESide::Red;
        return crash;
    }
    return std::nullopt;
}

SOutcome OutcomeFromResultFile(const std::string& text) {
    try {
        const nlohmann::json root = nlohmann::json::parse(text);
        const std::string result = root.at("result").get<std::string>();
        SOutcome outcome;
        outcome.cycles = root.value("cycles", int64_t{0});
        if (const auto f = root.find("fingerprint"); f != root.end() && f->is_string() && IsFingerprint(*f))
            outcome.fingerprint = f->get<std::string>();
        if (result == "blue") outcome.result = EResult::Blue;
        else if (result == "red") outcome.result = EResult::Red;
        else if (result == "tie") outcome.result = EResult::Tie;
        else if (result == "none") {
            const auto& error = root.at("error");
            return Failed("setup failed: " + (error.is_string() ? error.get<std::string>() : std::string("no reason")));
        } else {
            return Failed("result file: unknown result " + result);
        }
        return outcome;
    } catch (const std::exception& e) {
        return Failed(std::string("result file unreadable (") + e.what() + ")");
    }
}

SOutcome PlayMatch(const SPlan& plan, const fs::path& planFolder, int64_t index, const SProgramFiles& files) {
    const SMatchSpec& match = plan.matches.at(static_cast<size_t>(index));
    const fs::path folder = MatchFolder(planFolder, index);
    const auto start = std::chrono::steady_clock::now();
    SOutcome outcome;
    std::string error;
    if (!Prepare(plan, match, planFolder, folder, files, error)) {
        outcome = Failed(error);
    } else {
        const SExit exit = RunVarnok(files.varnok, folder, plan.matchTimeout);
        const auto errors = ReadWholeFile(folder / "stderr.log").value_or("");
        const auto crash = FindCrashLine(errors);
        if (!exit.error.empty()) {
            outcome = Failed(exit.error);
        } else if (exit.timedOut) {
            outcome = Failed("wall-clock limit of " + std::to_string(plan.matchTimeout) + " s: killed");
        } else if (WIFSIGNALED(exit.status)) {
            const std::string signal = SignalName(WTERMSIG(exit.status));
            outcome = crash ? Failed(crash->line, crash->side) : Failed("host died of " + signal);
        } else if (const auto text = ReadWholeFile(folder / resultFile)) {
            outcome = OutcomeFromResultFile(*text);
        } else if (crash) {
            outcome = Failed(crash->line, crash->side);
        } else {
            outcome = Failed("no result file (exit status " + std::to_string(WEXITSTATUS(exit.status)) + ")");
        }
    }
    outcome.index = index;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code made;
    fs::create_directories(folder, made);
    WriteFileAtomically(folder / "outcome.json", OutcomeJson(outcome));
    return outcome;
}

std::optional<SOutcome> ReadOutcome(const fs::path& planFolder, int64_t index) {
    const auto text = ReadWholeFile(MatchFolder(planFolder, index) / "outcome.json");
    if (!text) return std::nullopt;
    std::string error;
    auto outcome = ParseOutcome(*text, error);
    if (!outcome || outcome->index != index) return std::nullopt;  // damaged: play it again
    return outcome;
}

}  // namespace VK::Tournament

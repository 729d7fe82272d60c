#include "Match.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "setup/ConfigKeys.h"

namespace VK::Tournament {

namespace fs = std::filesystem;

namespace {

constexpr const char* resultFile = "result.json";
constexpr const char* replayFile = "replay.vkr";
// How long a host asked to stop has, beyond one bot call, to write its result and end.
constexpr int stopGraceMs = 3000;

std::string SignalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// A link that may already be there: made by another match of the plan, maybe on another
// machine, at the same moment. Anything else in its place (a doctored plan folder pointing
// the renderer at a library of its own) is replaced, atomically.
bool LinkOnce(const fs::path& target, const fs::path& link, std::error_code& ec) {
    fs::create_symlink(target, link, ec);
    if (ec != std::errc::file_exists) return !ec;
    std::error_code read;
    if (fs::is_symlink(link, read) && fs::read_symlink(link, read) == target && !read) {
        ec.clear();
        return true;
    }
    static std::atomic<uint64_t> made{0};
    const fs::path temporary = link.string() + ".new" + std::to_string(getpid()) + "-" + std::to_string(++made);
    ec.clear();
    fs::create_symlink(target, temporary, ec);
    if (!ec) fs::rename(temporary, link, ec);
    if (ec) fs::remove(temporary, read);
    return !ec;
}

// A folder of the plan that is a folder, not a link leading out of it.
bool OwnFolder(const fs::path& folder, std::error_code& ec) {
    fs::create_directories(folder, ec);
    if (!ec && fs::is_symlink(folder, ec)) ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return !ec;
}

// What every match of the plan reads, in the plan folder: the renderer beside the program,
// and per entrant a team folder of links to its copy (the host loads every bot file as a bot
// of its own). Made once and shared, so that a match folder costs few files to make.
bool PrepareShared(const SPlan& plan, const fs::path& planRoot, const SProgramFiles& files, std::error_code& ec) {
    if (!OwnFolder(planRoot / "renderers", ec) || !OwnFolder(planRoot / "teams", ec) || !OwnFolder(planRoot / "matches", ec) ||
        !LinkOnce(fs::absolute(files.renderer), planRoot / "renderers" / "Quiet.so", ec)) return false;
    for (const SEntrant& e : plan.entrants) {
        const fs::path team = planRoot / "teams" / e.name;
        OwnFolder(team, ec);
        const std::string extension = EntrantExtension(e);
        for (int32_t copy = 1; copy <= e.copies && !ec; ++copy)
            LinkOnce(fs::path("..") / ".." / "entrants" / (e.name + extension),
                     team / (e.name + "-" + std::to_string(copy) + extension), ec);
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
    // Blue/ and Red/ keep the bots' file names (Blue/NAME-1.so) by which the host's reports of
    // a crash or hang name their side.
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

SProgramFiles ProgramFilesBeside(const fs::path& folder) {
    return {folder / "Varnok", folder / "Renderers" / "Quiet.so"};
}

fs::path MatchFolder(const fs::path& planFolder, int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lld", static_cast<long long>(index));
    return planFolder / "matches" / name;
}

std::string MatchConfig(const SPlan& plan, const SMatchSpec& match) {
    using K = EConfigKey;
    std::string config = ConfigLine(K::gameSharedTime, plan.sharedTime ? "1" : "0") +
                         ConfigLine(K::gameRenderingSpeed, "0") + ConfigLine(K::gameRandom, "0") +
                         ConfigLine(K::gameSeed, std::to_string(match.seed)) +
                         ConfigLine(K::gameCycleLimit, std::to_string(plan.cycleLimit)) +
                         ConfigLine(K::renderers, "../../renderers") + ConfigLine(K::renderer, "Quiet") +
                         ConfigLine(K::rules, "../../rules") + ConfigLine(K::rule, plan.rules[match.rules].name) +
                         ConfigLine(K::maps, "../../maps") + ConfigLine(K::map, plan.maps[match.map].name) +
                         ConfigLine(K::blueBots, "Blue") + ConfigLine(K::redBots, "Red") +
                         ConfigLine(K::gameResult, "/dev/fd/3") +  // a pipe to the runner, which no bot holds
                         ConfigLine(K::gameStopRequest, "1");  // at the wall-clock limit the runner asks it to stop
    if (plan.sandbox) {
        config += ConfigLine(K::botSandbox, "1") + ConfigLine(K::botTimeLimit, std::to_string(plan.botTimeLimit));
        if (plan.botMemoryLimit > 0) config += ConfigLine(K::botMemoryLimit, std::to_string(plan.botMemoryLimit));
    }
    if (plan.replays) config += ConfigLine(K::gameReplay, replayFile);
    if (plan.botLogs) config += ConfigLine(K::botLogs, "logs");
    return config;
}

namespace {

// The side of a bot file by its team folder (Blue/ or Red/).
ESide SideOfFile(const std::string& file) {
    const std::string plain = file.starts_with("./") ? file.substr(2) : file;
    if (plain.starts_with("Blue/")) return ESide::Blue;
    if (plain.starts_with("Red/")) return ESide::Red;
    return ESide::None;
}

// A stopped match (GameStopRequest) that no side had won when the runner ran out of time.
SOutcome OutcomeOfStoppedMatch(const nlohmann::json& stopped) {
    const auto ms = [&](const char* side) {
        const auto& value = stopped.at(side);
        if (!value.is_number_unsigned()) throw std::invalid_argument(std::string(side) + " is not a count");
        return value.get<uint64_t>();
    };
    const uint64_t blueMs = ms("blueMs"), redMs = ms("redMs");
    const std::string spent = "blue spent " + std::to_string(blueMs) + " ms in its bots' calls, red " +
                              std::to_string(redMs) + " ms, when the match ran out of time";
    // The side that took more of the match's time loses it; between equals, the side whose
    // bot was being called.
    ESide loser = blueMs > redMs ? ESide::Blue : redMs > blueMs ? ESide::Red : ESide::None;
    std::string reason = spent;
    const nlohmann::json calling = stopped.value("calling", nlohmann::json());
    if (calling.is_object()) {
        const std::string file = calling.value("file", std::string()), name = calling.value("name", std::string());
        ESide side = SideOfFile(file);
        if (side == ESide::None) side = calling.value("team", nlohmann::json()) == "blue" ? ESide::Blue : ESide::Red;
        if (loser == ESide::None) loser = side;
        if (side == loser) reason = "bot " + name + " (" + file + ") was being called; " + spent;
    }
    if (loser == ESide::None) return Failed("stopped at the wall-clock limit: " + spent + "; neither side to blame");
    SOutcome outcome;
    outcome.forfeit = loser;
    outcome.result = loser == ESide::Blue ? EResult::Red : EResult::Blue;
    outcome.forfeitReason = reason;
    return outcome;
}

}  // namespace

std::optional<SBotFault> FindBotFault(const std::string& result) {
    const nlohmann::json root = nlohmann::json::parse(result, nullptr, false);
    if (!root.is_object()) return std::nullopt;
    for (const bool hang : {false, true}) {
        const auto fault = root.find(hang ? "hang" : "crash");
        if (fault == root.end() || !fault->is_object()) continue;
        const auto report = fault->find("report"), file = fault->find("file");
        if (report == fault->end() || !report->is_string() || file == fault->end() || !file->is_string())
            return std::nullopt;
        const nlohmann::json signal = fault->value("signal", nlohmann::json());
        return SBotFault{hang, report->get<std::string>(), SideOfFile(file->get<std::string>()),
                         signal.is_string() ? TroubleReason(signal.get<std::string>()) : std::string()};
    }
    return std::nullopt;
}

namespace {

// What befell each side's bots: failures by reason, calls that threw (a failed call is
// among a bot's failures too), bots turned away at the start.
void AddBotTrouble(const nlohmann::json& bots, SOutcome& outcome) {
    if (!bots.is_array()) return;
    for (const auto& bot : bots) {
        if (!bot.is_object()) continue;
        ESide side = SideOfFile(bot.value("file", std::string()));
        if (side == ESide::None) side = bot.value("team", nlohmann::json()) == "blue" ? ESide::Blue : ESide::Red;
        SBotTrouble& trouble = outcome.BotsOf(side);
        const nlohmann::json exit = bot.value("exit", nlohmann::json());
        const nlohmann::json reason = bot.value("reason", nlohmann::json());
        const bool failed = exit == "failed";
        if (failed) ++trouble.failed[TroubleReason(reason.is_string() ? reason.get<std::string>() : "unknown")];
        if (exit == "rejected") ++trouble.satOut;
        const nlohmann::json failures = bot.value("failures", nlohmann::json());
        if (!failures.is_number_unsigned()) continue;
        const auto calls = static_cast<int64_t>(std::min<uint64_t>(failures.get<uint64_t>(), uint64_t{1} << 30));
        trouble.threw += std::max<int64_t>(0, calls - (failed ? 1 : 0));
    }
}

SOutcome OutcomeFromResult(const nlohmann::json& root) {
    const std::string result = root.at("result").get<std::string>();
    const auto stoppedAt = root.find("stopped");
    const bool stopped = result == "none" && stoppedAt != root.end() && stoppedAt->is_object();
    SOutcome outcome;
    outcome.cycles = std::max<int64_t>(0, root.value("cycles", int64_t{0}));
    if (const auto f = root.find("fingerprint"); f != root.end() && f->is_string() && IsFingerprint(*f))
        outcome.fingerprint = f->get<std::string>();
    if (result == "blue") outcome.result = EResult::Blue;
    else if (result == "red") outcome.result = EResult::Red;
    else if (result == "tie") outcome.result = EResult::Tie;
    else if (stopped) outcome.result = EResult::Failed;  // decided below
    else if (result == "none") {
        const auto& error = root.at("error");
        return Failed("setup failed: " + (error.is_string() ? error.get<std::string>() : std::string("no reason")));
    } else {
        return Failed("result file: unknown result " + result);
    }
    // A bot killed at its time limit hung: its side loses, whatever the board says.
    std::string reasons[3];
    for (const auto& bot : root.value("bots", nlohmann::json::array())) {
        if (bot.value("reason", nlohmann::json()) != "time limit") continue;
        const std::string file = bot.value("file", std::string());
        ESide side = SideOfFile(file);
        if (side == ESide::None) side = bot.value("team", nlohmann::json()) == "blue" ? ESide::Blue : ESide::Red;
        std::string& reason = reasons[static_cast<int>(side)];
        if (reason.empty()) reason = "bot " + bot.value("name", std::string()) + " (" + file + ") time limit";
    }
    const std::string& blue = reasons[static_cast<int>(ESide::Blue)];
    const std::string& red = reasons[static_cast<int>(ESide::Red)];
    if (!blue.empty() && !red.empty()) return Failed("both sides lost on time: " + blue + "; " + red);
    if (!blue.empty() || !red.empty()) {
        outcome.forfeit = blue.empty() ? ESide::Red : ESide::Blue;
        outcome.result = blue.empty() ? EResult::Blue : EResult::Red;
        outcome.forfeitReason = blue.empty() ? red : blue;
    } else if (stopped) {
        SOutcome decided = OutcomeOfStoppedMatch(*stoppedAt);
        decided.cycles = outcome.cycles;
        decided.fingerprint = outcome.fingerprint;
        return decided;
    }
    return outcome;
}

}  // namespace

SOutcome OutcomeFromResultFile(const std::string& text) {
    try {
        const nlohmann::json root = nlohmann::json::parse(text);
        SOutcome outcome = OutcomeFromResult(root);
        // A setup that failed turned every bot away, none by its own doing.
        if (!root.value("error", nlohmann::json()).is_string())
            AddBotTrouble(root.value("bots", nlohmann::json::array()), outcome);
        return outcome;
    } catch (const std::exception& e) {
        return Failed(std::string("result file unreadable (") + e.what() + ")");
    }
}

SOutcome OutcomeOfHostRun(const SHostRun& run, int matchTimeout) {
    // Only the host writes the pipe: a bot in its process could, but such bots are trusted,
    // and a sandboxed bot never holds it.
    const std::optional<SBotFault> fault = FindBotFault(run.result);
    const std::optional<SBotFault> crash = fault && !fault->hang ? fault : std::nullopt;
    const bool hasResult = !run.result.empty() && !fault;
    if (!run.error.empty()) return Failed(run.error);
    if (run.timedOut || (run.stopAsked && !hasResult)) {
        SOutcome outcome = Failed("wall-clock limit of " + std::to_string(matchTimeout) + " s: killed");
        // A trusted bot still in the call the host's watchdog reported when it was asked to stop.
        if (fault && fault->hang && fault->side != ESide::None) {
            outcome.result = fault->side == ESide::Blue ? EResult::Red : EResult::Blue;
            outcome.forfeit = fault->side;
            outcome.forfeitReason = fault->report + "; the match ran out of time";
            outcome.failure.clear();
        }
        return outcome;
    }
    // A trusted bot that took the host down failed as a sandboxed one would have.
    const auto crashed = [&] {
        SOutcome outcome = Failed(crash->report, crash->side);
        if (crash->side != ESide::None)
            ++outcome.BotsOf(crash->side).failed[crash->reason.empty() ? "crash" : crash->reason];
        return outcome;
    };
    if (WIFSIGNALED(run.status)) return crash ? crashed() : Failed("host died of " + SignalName(WTERMSIG(run.status)));
    if (hasResult) return OutcomeFromResultFile(run.result);
    if (crash) return crashed();
    return Failed("no result (exit status " + std::to_string(WEXITSTATUS(run.status)) + ")");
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
        // A host asked to stop ends at its bot's current call, which the sandbox bounds.
        const int graceMs = (plan.sandbox ? plan.botTimeLimit : 0) + stopGraceMs;
        const SHostRun run = RunHost(files.varnok, folder, plan.matchTimeout, graceMs);
        // Copies for people to read, written when no bot of the match is left; the outcome
        // is taken from what the host itself handed over.
        WriteFileAtomically(folder / "stdout.log", run.output);
        WriteFileAtomically(folder / "stderr.log", run.errors);
        if (!run.result.empty() && !FindBotFault(run.result)) WriteFileAtomically(folder / resultFile, run.result);
        outcome = OutcomeOfHostRun(run, plan.matchTimeout);
    }
    outcome.index = index;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code made;
    fs::create_directories(folder, made);
    WriteFileAtomically(folder / "outcome.json", OutcomeJson(outcome));
    return outcome;
}

std::optional<SOutcome> ReadOutcome(const fs::path& planFolder, int64_t index, std::string* problem) {
    const fs::path file = MatchFolder(planFolder, index) / "outcome.json";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return std::nullopt;  // not played yet
    const auto text = ReadWholeFile(file, 1 << 20);
    std::string error = "not a regular file of at most 1 MiB";
    std::optional<SOutcome> outcome;
    if (text) outcome = ParseOutcome(*text, error);
    if (outcome && outcome->index != index) {
        error = "holds the outcome of match " + std::to_string(outcome->index);
        outcome.reset();
    }
    if (!outcome && problem) *problem = file.string() + ": " + error;
    return outcome;  // none when damaged: the match is played again
}

}  // namespace VK::Tournament

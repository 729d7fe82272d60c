// varnok-tournament: A/B tests, round-robins and gauntlets of bots, played as headless
// matches of the real Varnok, here or on a cluster.
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Emit.h"
#include "Match.h"
#include "Plan.h"
#include "Report.h"
#include "Runner.h"

namespace fs = std::filesystem;
using namespace VK::Tournament;

namespace {

// Printed after every parse error and for --help or -h; the defaults it lists are plain text, so
// changing a default in the code does not change them here.
const char* usage =
    "usage: varnok-tournament ab A.so[:N] B.so[:N] [options]\n"
    "       varnok-tournament round-robin|gauntlet E1.so[:N] E2.so[:N] ... [options]\n"
    "       varnok-tournament plan MODE ENTRANTS... [options] --out DIR [--emit slurm|parallel]\n"
    "       varnok-tournament run-one DIR INDEX\n"
    "       varnok-tournament merge DIR\n"
    "An entrant is [NAME=]PATH[:N]: a bot library or Python file, N copies of it per team (default 1),\n"
    "shown as NAME (default: the file's name, made unique). Options, with their defaults:\n"
    "  --maps duel              maps by name or file, comma-separated; gen:WxH plays each pair on a\n"
    "                           map generated from its seed (e.g. --maps duel,gen:32x24)\n"
    "  --rules default          rules by name or file, comma-separated\n"
    "  --seeds 1-10             FIRST-LAST, or a count N for 1-N\n"
    "  --cycle-limit 2000       cycles per match (0: none)\n"
    "  --shared-time 0          1: each team's bots share one time budget\n"
    "  --jobs N                 matches at once (default: the number of processors)\n"
    "  --out tournament         the plan folder\n"
    "  --sprt elo0=0,elo1=10,alpha=0.05,beta=0.05   the A/B test's hypotheses and error rates\n"
    "  --match-timeout 600      wall-clock seconds per match; then it is stopped, the slower side losing on time\n"
    "  --sandbox 1              0: run the entrants inside the host (only for bots you trust)\n"
    "  --bot-time-limit 1000    milliseconds per bot call before the bot is killed (a loss on time)\n"
    "  --bot-memory-limit MB    memory per bot (default: the host's)\n"
    "  --no-replays             keep no replay files (default: a replay per match)\n"
    "  --restart                start afresh in a plan folder whose entrants changed\n"
    "  --emit slurm|parallel    plan only: write a Slurm job array or a GNU parallel job list\n"
    "  --throttle 16            Slurm: array tasks running at once\n"
    "  --batch N                Slurm: matches per task (default: 1, raised to keep 1000 tasks at most)\n";

// The parsed command line: `request` describes the tournament for MakePlan, and the other fields
// steer this program. `jobs` stays 0 unless --jobs is given, and Play then picks the processor
// count; an empty `emit` makes plan write no job file.
struct SCommand {
    SPlanRequest request;
    fs::path out = "tournament";
    int jobs = 0;
    std::string emit;
    SSlurmSettings slurm;
    bool restart = false;
};

// Exit code of a run stopped because an entrant changed since its plan was made.
constexpr int changedEntrantExit = 2;

// Accepts only when from_chars consumes the whole text: "12x", " 12" and "" are rejected, as is a
// value out of the type's range; a minus sign parses only for signed types, so callers still check
// their own ranges.
template <class Number>
bool ParseNumber(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

// Splits on commas and drops empty items, so "duel,,gen:32x24," gives two names and "," gives
// none, which ParseOptions then rejects for --maps and --rules.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

// A bare count N means seeds 1 to N, and "3-7" means 3 to 7. The text is split at its first dash,
// so "-5" leaves an empty first part that ParseNumber rejects; "0" and a FIRST above LAST are
// rejected too.
bool ParseSeeds(const std::string& text, SPlanRequest& request) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        uint32_t count = 0;
        if (!ParseNumber(text, count) || count == 0) return false;
        request.firstSeed = 1;
        request.lastSeed = count;
        return true;
    }
    return ParseNumber(text.substr(0, dash), request.firstSeed) && ParseNumber(text.substr(dash + 1), request.lastSeed) &&
           request.firstSeed <= request.lastSeed;
}

// "elo0=0,elo1=10,alpha=0.05,beta=0.05", or the same as separate words.
bool ParseSprtItem(const std::string& item, SSprtSettings& sprt) {
    // Fails on a word without '=', an unreadable number or an unknown key. That failure ends the
    // loop that takes further SPRT words after --sprt, so an entrant given as NAME=PATH is not
    // swallowed unless NAME is one of the four keys and PATH reads as a number.
    const size_t equals = item.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = item.substr(0, equals);
    double value = 0;
    if (!ParseNumber(item.substr(equals + 1), value)) return false;
    // A key given twice keeps its last value.
    if (key == "elo0") sprt.elo0 = value;
    else if (key == "elo1") sprt.elo1 = value;
    else if (key == "alpha") sprt.alpha = value;
    else if (key == "beta") sprt.beta = value;
    else return false;
    return true;
}

// Fills `command` from args[first..]; false after a message on standard error.
bool ParseOptions(const std::vector<std::string>& args, size_t first, SCommand& command) {
    // Prints the message and then the usage, and returns false so that each check can end with
    // `return fail(...)`; main turns that into exit code 2.
    auto fail = [](const std::string& message) {
        std::cerr << "varnok-tournament: " << message << "\n" << usage;
        return false;
    };
    SPlanRequest& request = command.request;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Any word not starting with "--" is an entrant, wherever it stands among the options,
        // kept in the order given.
        if (!arg.starts_with("--")) {
            request.entrants.push_back(arg);
            continue;
        }
        if (arg == "--no-replays") {
            request.replays = false;
            continue;
        }
        if (arg == "--restart") {
            command.restart = true;
            continue;
        }
        // Every option other than the two flags above takes the next word as its value, even one
        // starting with "--": "--out --jobs" sets the folder to "--jobs".
        if (i + 1 >= args.size()) return fail(arg + " needs a value");
        const std::string& value = args[++i];
        // A repeated --maps or --rules replaces the earlier list rather than adding to it.
        if (arg == "--maps") request.maps = SplitList(value);
        else if (arg == "--rules") request.rules = SplitList(value);
        else if (arg == "--seeds") {
            if (!ParseSeeds(value, request)) return fail("--seeds takes FIRST-LAST or a count, from 0 to 4294967295");
        } else if (arg == "--cycle-limit") {
            // 0 is allowed and means no cycle limit.
            if (!ParseNumber(value, request.cycleLimit) || request.cycleLimit < 0)
                return fail("--cycle-limit takes a number of cycles (0: none)");
        } else if (arg == "--shared-time") {
            if (value != "0" && value != "1") return fail("--shared-time takes 0 or 1");
            request.sharedTime = value == "1";
        } else if (arg == "--jobs") {
            if (!ParseNumber(value, command.jobs) || command.jobs < 1 || command.jobs > 1024)
                return fail("--jobs takes a number from 1 to 1024");
        } else if (arg == "--out") {
            command.out = value;
        } else if (arg == "--sprt") {
            for (const std::string& item : SplitList(value))
                if (!ParseSprtItem(item, request.sprt)) return fail("--sprt: cannot read " + item);
            while (i + 1 < args.size() && ParseSprtItem(args[i + 1], request.sprt)) ++i;
            // Checked once after every item is read, so elo0 and elo1 may come in either order.
            if (!SprtSettingsValid(request.sprt))
                return fail("--sprt: needs elo0 < elo1 and 0 < alpha, beta with alpha + beta < 1");
        } else if (arg == "--match-timeout") {
            if (!ParseNumber(value, request.matchTimeout) || request.matchTimeout < 1 || request.matchTimeout > 86400)
                return fail("--match-timeout takes seconds from 1 to 86400");
        } else if (arg == "--sandbox") {
            if (value != "0" && value != "1") return fail("--sandbox takes 0 or 1");
            request.sandbox = value == "1";
        } else if (arg == "--bot-time-limit") {
            if (!ParseNumber(value, request.botTimeLimit) || request.botTimeLimit < 1 || request.botTimeLimit > 3600000)
                return fail("--bot-time-limit takes milliseconds from 1 to 3600000");
        } else if (arg == "--bot-memory-limit") {
            if (!ParseNumber(value, request.botMemoryLimit) || request.botMemoryLimit < 1 || request.botMemoryLimit > 1048576)
                return fail("--bot-memory-limit takes megabytes from 1 to 1048576");
        } else if (arg == "--emit") {
            if (value != "slurm" && value != "parallel") return fail("--emit takes slurm or parallel");
            command.emit = value;
        } else if (arg == "--throttle") {
            if (!ParseNumber(value, command.slurm.throttle) || command.slurm.throttle < 1) return fail("--throttle takes a number >= 1");
        } else if (arg == "--batch") {
            if (!ParseNumber(value, command.slurm.batch) || command.slurm.batch < 1) return fail("--batch takes a number >= 1");
        } else {
            return fail("unknown option " + arg);
        }
    }
    // Checked after all options, so an explicit empty list such as "--maps ," fails here.
    if (request.maps.empty() || request.rules.empty()) return fail("--maps and --rules need at least one name");
    // Only a warning: parsing still succeeds with the sandbox off.
    if (!request.sandbox)
        std::cerr << "varnok-tournament: warning: --sandbox 0 runs every entrant inside the host with your rights; "
                     "only for bots you trust\n";
    return true;
}

fs::path ProgramFolder() {
    std::error_code ec;
    // The link names the running executable; when it cannot be read, the working directory is used
    // instead, and the host, the renderer and the program path written into job files are then
    // looked for there.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

// What a plan folder holds that the runner made: removed by --restart, nothing else.
void RemovePlanFiles(const fs::path& folder) {
    // The error_code overload skips names that do not exist and ignores failures; anything else in
    // the folder, such as files the user added, stays.
    std::error_code ec;
    for (const char* name : {"plan.json", "matches", "entrants", "maps", "rules", "teams", "renderers", "matches.csv",
                             "standings.csv", "summary.json", "report.html", "slurm.sbatch", "slurm", "jobs.txt"})
        fs::remove_all(folder / name, ec);
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    // Joins with ", ": {"a", "b"} gives "a, b", and an empty list gives "".
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The plan of `command` in its folder: made there, or the one already there when it is
// the same tournament with the same entrants (a rerun resumes it). `exitCode` says why not.
std::optional<SPlan> PreparePlan(const SCommand& command, int& exitCode) {
    // Set to 1 first so that every failure below reports 1, except the changed-entrants refusal,
    // which sets changedEntrantExit.
    exitCode = 1;
    std::string error;
    const fs::path arena = ProgramFolder();
    // This first plan, made with false as its fourth argument, serves only for comparison with a
    // plan already in the folder; the plan written is made again further down with true.
    auto wanted = MakePlan(command.request, arena, command.out, false, error);
    if (!wanted) {
        std::cerr << "varnok-tournament: " << error << "\n";
        return std::nullopt;
    }
    std::error_code ec;
    if (fs::exists(command.out / "plan.json", ec)) {
        auto existing = ReadPlan(command.out, error);
        if (!existing) {
            std::cerr << "varnok-tournament: " << error << "\n";
            return std::nullopt;
        }
        // Takes the plan by value, so clearing the hashes leaves both plans as they are; the JSON
        // of everything else must match exactly for the folder to count as the same tournament.
        auto unpinned = [](SPlan plan) {
            for (SEntrant& e : plan.entrants) e.sha256.clear();
            return PlanJson(plan);
        };
        if (unpinned(*existing) != unpinned(*wanted)) {
            std::cerr << "varnok-tournament: " << command.out.string()
                      << " holds a different tournament; choose another --out or remove it\n";
            return std::nullopt;
        }
        // The libraries given now against those the plan was made with, and its copies.
        std::vector<std::string> changed;
        // An entrant whose stored hash is empty is not compared here; a stored hash that differs
        // from the one computed now marks it changed, listed with its shown name and source.
        for (size_t i = 0; i < wanted->entrants.size(); ++i)
            if (!existing->entrants[i].sha256.empty() && existing->entrants[i].sha256 != wanted->entrants[i].sha256)
                changed.push_back(wanted->entrants[i].Shown() + " (" + wanted->entrants[i].source + ")");
        // Only when no hash differs are the copies inside the plan folder checked.
        if (changed.empty()) changed = ChangedEntrants(*existing, command.out, true);
        // Resuming returns the stored plan, not the new one, so outcomes already recorded keep
        // matching its list of matches.
        if (changed.empty()) return existing;
        // Without --restart a changed entrant stops the command with changedEntrantExit rather
        // than 1, and the folder is left as it was.
        if (!command.restart) {
            std::cerr << "varnok-tournament: " << Listed(changed) << " changed since the plan in " << command.out.string()
                      << " was made; its results are of the old " << (changed.size() > 1 ? "files" : "file")
                      << ". Add --restart to start afresh, or choose another --out\n";
            exitCode = changedEntrantExit;
            return std::nullopt;
        }
        std::cerr << "Restarting: " << Listed(changed) << " changed; the old results in " << command.out.string()
                  << " are removed\n";
        // The removal falls through to the fresh plan below, made and written as for a new folder.
        RemovePlanFiles(command.out);
    }
    auto plan = MakePlan(command.request, arena, command.out, true, error);
    if (!plan || !WritePlan(*plan, command.out, error)) {
        std::cerr << "varnok-tournament: " << error << "\n";
        return std::nullopt;
    }
    return plan;
}

bool CheckProgramFiles(const SProgramFiles& files) {
    std::error_code ec;
    // Only these two files are checked, in this order; the first missing one is reported and ends
    // the check.
    for (const fs::path& file : {files.varnok, files.renderer}) {
        if (fs::exists(file, ec)) continue;
        std::cerr << "varnok-tournament: " << file.string() << " is missing (it must sit beside varnok-tournament)\n";
        return false;
    }
    return true;
}

int Report(const SPlan& plan, const fs::path& folder, const std::vector<std::optional<SOutcome>>& outcomes) {
    // Folds the outcomes into the report and writes its files before printing the standings; a
    // write failure returns 1 without printing them.
    const SReport report = Fold(plan, outcomes);
    std::string error;
    if (!WriteReport(plan, outcomes, folder, report, error)) {
        std::cerr << "varnok-tournament: " << error << "\n";
        return 1;
    }
    std::cout << StandingsTable(plan, report);
    return 0;
}

int Play(const SCommand& command) {
    const SProgramFiles files = ProgramFilesBeside(ProgramFolder());
    // The host files are checked before the plan is prepared, so a missing host fails before
    // anything is written to the plan folder.
    if (!CheckProgramFiles(files)) return 1;
    int exitCode = 1;
    const auto plan = PreparePlan(command, exitCode);
    if (!plan) return exitCode;
    // hardware_concurrency may return 0 when the count is unknown; max keeps at least one job, and
    // on eight processors gives eight.
    const int jobs = command.jobs > 0 ? command.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const SRunSummary run = RunLocally(*plan, command.out, files, jobs);
    if (run.stoppedBySprt) std::cerr << "The SPRT has decided: no further matches started\n";
    // Reports from the outcomes the runner returns rather than rereading the folder, so files
    // changed during the run do not alter the report.
    return Report(*plan, command.out, run.outcomes);
}

int MakePlanOnly(const SCommand& command) {
    int exitCode = 1;
    const auto plan = PreparePlan(command, exitCode);
    if (!plan) return exitCode;
    // Made absolute because the job files are run later, possibly from other directories; the
    // printed commands quote it for the shell.
    const fs::path folder = fs::absolute(command.out);
    const fs::path program = ProgramFolder() / "varnok-tournament";
    const int64_t matches = static_cast<int64_t>(plan->matches.size());
    if (command.emit == "slurm") {
        std::error_code ec;
        // The slurm subfolder is created and the script's owner-execute bit added with errors
        // ignored; only failing to write the script itself stops the command.
        fs::create_directories(folder / "slurm", ec);
        if (!WriteFileAtomically(folder / "slurm.sbatch", SlurmScript(program, folder, matches, command.slurm))) {
            std::cerr << "varnok-tournament: cannot write " << (folder / "slurm.sbatch").string() << "\n";
            return 1;
        }
        fs::permissions(folder / "slurm.sbatch", fs::perms::owner_exec, fs::perm_options::add, ec);
        std::cout << "sbatch " << ShellQuote((folder / "slurm.sbatch").string()) << "\n";
    } else if (command.emit == "parallel") {
        if (!WriteFileAtomically(folder / "jobs.txt", ParallelJobs(program, folder, matches))) {
            std::cerr << "varnok-tournament: cannot write " << (folder / "jobs.txt").string() << "\n";
            return 1;
        }
        std::cout << "parallel < " << ShellQuote((folder / "jobs.txt").string()) << "\n";
    }
    // With no --emit only the plan is written and this line is printed.
    std::cout << matches << " matches planned in " << folder.string() << "; afterwards: varnok-tournament merge "
              << ShellQuote(folder.string()) << "\n";
    return 0;
}

int RunOne(const std::vector<std::string>& args) {
    // Exactly the program, "run-one", DIR and INDEX; any other count prints the usage and exits 2.
    if (args.size() != 4) {
        std::cerr << usage;
        return 2;
    }
    std::string error;
    const fs::path folder = args[2];
    const auto plan = ReadPlan(folder, error);
    if (!plan) {
        std::cerr << "varnok-tournament: " << error << "\n";
        return 1;
    }
    int64_t index = -1;
    if (!ParseNumber(args[3], index) || index < 0 || index >= static_cast<int64_t>(plan->matches.size())) {
        std::cerr << "varnok-tournament: no match " << args[3] << " in the plan (0 to " << plan->matches.size() - 1 << ")\n";
        return 1;
    }
    // A match whose outcome is already recorded returns 0 before anything else is checked, so a
    // task repeated after success does nothing.
    if (ReadOutcome(folder, index)) return 0;  // finished before
    // Refusing here keeps results of different libraries from mixing in one plan folder.
    if (const auto changed = ChangedEntrants(*plan, folder, true); !changed.empty()) {
        std::cerr << "varnok-tournament: " << Listed(changed) << " is not the library the plan was made with\n";
        return changedEntrantExit;
    }
    const SProgramFiles files = ProgramFilesBeside(ProgramFolder());
    if (!CheckProgramFiles(files)) return 1;
    // The handler is installed just before the match, after every check that could still end the
    // command.
    InstallInterruptHandler();
    const SOutcome outcome = PlayMatch(*plan, folder, index, files);
    // The failure may quote a bot's chosen name: no raw control bytes on the terminal.
    std::cout << "match " << index << ": " << ResultName(outcome.result)
              << (outcome.failure.empty() ? "" : " (" + CsvField(outcome.failure) + ")")
              << (outcome.forfeit == ESide::None ? "" : " (" + std::string(SideName(outcome.forfeit)) + " lost on time)") << "\n";
    return 0;
}

int Merge(const std::vector<std::string>& args) {
    // Exactly the program, "merge" and DIR.
    if (args.size() != 3) {
        std::cerr << usage;
        return 2;
    }
    std::string error;
    const auto plan = ReadPlan(args[2], error);
    if (!plan) {
        std::cerr << "varnok-tournament: " << error << "\n";
        return 1;
    }
    std::vector<std::string> unreadable;
    const auto outcomes = ReadOutcomes(*plan, args[2], &unreadable);
    for (const std::string& problem : unreadable)
        std::cerr << "varnok-tournament: " << CsvField(problem) << "; its match counts as not played (run-one plays it again)\n";
    const int reported = Report(*plan, args[2], outcomes);
    // A report write failure gives its own code; otherwise any unreadable outcome makes it 1 even
    // though the report was written: one unreadable match file gives a full report and exit 1.
    return reported != 0 ? reported : unreadable.empty() ? 0 : 1;
}

}  // namespace

// Exit codes: 0 on success or help, 2 for usage errors and for changedEntrantExit, 1 for failures
// while planning, running or reporting.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() < 2) {
        std::cerr << usage;
        return 2;
    }
    if (args[1] == "--help" || args[1] == "-h") {
        std::cout << usage;
        return 0;
    }
    try {
        // run-one and merge take their own fixed arguments and are dispatched before any mode or
        // option is parsed.
        if (args[1] == "run-one") return RunOne(args);
        if (args[1] == "merge") return Merge(args);
        SCommand command;
        size_t first = 2;
        const bool planOnly = args[1] == "plan";
        // For "plan" the mode is the next word, and an empty string goes to ParseMode when it is
        // missing; otherwise the first word is the mode itself.
        const auto mode = ParseMode(planOnly ? (args.size() > 2 ? args[2] : "") : args[1]);
        if (!mode) {
            std::cerr << "varnok-tournament: unknown mode " << (planOnly && args.size() > 2 ? args[2] : args[1]) << "\n" << usage;
            return 2;
        }
        // Options and entrants start after the mode word: at index 2, or 3 after "plan".
        if (planOnly) first = 3;
        command.request.mode = *mode;
        if (!ParseOptions(args, first, command)) return 2;
        // --emit is parsed for every mode but refused afterwards outside plan.
        if (!command.emit.empty() && !planOnly) {
            std::cerr << "varnok-tournament: --emit belongs to plan\n";
            return 2;
        }
        return planOnly ? MakePlanOnly(command) : Play(command);
    } catch (const std::exception& e) {
        std::cerr << "varnok-tournament: " << e.what() << "\n";
        return 1;
    }
}

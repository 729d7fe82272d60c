// Whole tournaments: the real varnok-tournament running the real Varnok with real bot
// libraries, in temporary folders, on the tiny duel map with a low cycle limit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "CsvFields.h"
#include "Emit.h"
#include "Plan.h"
#include "Program.h"
#include "TempDir.h"

namespace VK::Tournament {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Testing::CsvFields;
using TestSupport::Program;
using TestSupport::RunningProgram;
using TestSupport::RunProgram;
using TestSupport::SRunResult;

class Folder {
public:
    Folder() {
        if (std::getenv("VARNOK_KEEP_ARENA")) dir.Keep();
    }
    VK::TestSupport::TempDir dir{"varnok-tournament"};
    const fs::path root{dir.Path()};
};

std::string Read(const fs::path& file) { return ReadWholeFile(file).value_or(""); }

// varnok-tournament with `args` in `folder`, no input; the longest tournament here takes
// seconds, a sanitized one a minute or two.
SRunResult Tournament(const Folder& folder, const std::vector<std::string>& args) {
    return RunProgram(Program(TOURNAMENT_PROGRAM, args).In(folder.root.string()).Timeout(std::chrono::minutes(10)));
}

// Matches here are headless: without the Quiet renderer beside varnok-tournament the build
// is broken, and a test that plays them fails saying so.
::testing::AssertionResult QuietRendererBuilt() {
    const fs::path quiet = fs::path(TOURNAMENT_PROGRAM).parent_path() / "Renderers" / "Quiet.so";
    if (fs::exists(quiet)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << quiet.string() << " is missing: the build is broken";
}

std::vector<std::string> CsvLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(Read(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The column of a matches.csv line, quotes undone.
std::string Column(const std::string& line, int column) {
    const std::vector<std::string> fields = CsvFields(line);
    return column < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(column)] : "";
}

const std::vector<std::string> fast = {"--maps", "duel", "--cycle-limit", "300", "--shared-time", "0", "--jobs", "2", "--match-timeout", "20"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(TournamentCommandLine, BadInputGetsOneClearMessage) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{}, 2, "usage:"},
        {{"duel-of-fates", WAIT_BOT, WAIT_BOT}, 2, "unknown mode duel-of-fates"},
        {{"ab", WAIT_BOT}, 1, "ab takes exactly two entrants"},
        {{"round-robin", WAIT_BOT}, 1, "round-robin takes at least two entrants"},
        {{"ab", WAIT_BOT, "no-such-bot.so"}, 1, "entrant no-such-bot.so is not a file"},
        {{"ab", WAIT_BOT, std::string(WAIT_BOT) + ":0"}, 1, "copies after ':' must be a number from 1 to 256"},
        {{"ab", WAIT_BOT, WAIT_BOT, "--maps", "atlantis"}, 1, "no map file atlantis"},
        {{"ab", WAIT_BOT, WAIT_BOT, "--rules", WAIT_BOT}, 1, "is not a valid rule file"},
        {{"ab", WAIT_BOT, WAIT_BOT, "--seeds", "9-3"}, 2, "--seeds takes"},
        {{"ab", WAIT_BOT, WAIT_BOT, "--seeds", "1-4294967296"}, 2, "--seeds takes"},
        {{"ab", WAIT_BOT, WAIT_BOT, "--sprt", "elo0=10,elo1=0"}, 2, "--sprt: needs elo0 < elo1"},
        {{"ab", WAIT_BOT, WAIT_BOT, "--sprt", "gamma=1"}, 2, "--sprt: cannot read gamma=1"},
        {{"ab", WAIT_BOT, WAIT_BOT, "--jobs", "0"}, 2, "--jobs takes"},
        {{"ab", WAIT_BOT, WAIT_BOT, "--emit", "slurm"}, 2, "--emit belongs to plan"},
        {{"ab", WAIT_BOT, WAIT_BOT, "--frobnicate", "1"}, 2, "unknown option --frobnicate"},
        {{"run-one", "nowhere", "0"}, 1, "no plan in nowhere"},
        {{"merge", "nowhere"}, 1, "no plan in nowhere"},
    };
    for (const Case& c : cases) {
        Folder folder;
        const SRunResult run = Tournament(folder, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.size() << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(folder.root / "tournament" / "plan.json"));
    }
}

TEST(TournamentCommandLine, DamagedPlanOrIndexIsRefused) {
    Folder folder;
    ASSERT_EQ(Tournament(folder, With({"plan", "ab", WAIT_BOT, WAIT_BOT, "--out", "p", "--seeds", "2"}, fast)).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case& c : {Case{{"run-one", "p", "4"}, "no match 4 in the plan (0 to 3)"},
                          Case{{"run-one", "p", "-1"}, "no match -1"},
                          Case{{"run-one", "p", "x"}, "no match x"}}) {
        const SRunResult run = Tournament(folder, c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    const std::string plan = Read(folder.root / "p" / "plan.json");
    for (const std::string& damaged : {plan.substr(0, plan.size() / 2), std::string("{\"format\": 3}"),
                                       std::string("\x89PNG\r\n"), plan.substr(0, plan.find("\"entrants\"")) + "\"entrants\": [{\"name\": \"../x\", \"source\": \"\", \"copies\": 1}]}"}) {
        std::ofstream(folder.root / "p" / "plan.json") << damaged;
        const SRunResult run = Tournament(folder, {"merge", "p"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find("plan.json: not a valid plan"), std::string::npos) << run.errors;
    }
}

// Every field of a plan an attacker could set is held to its bounds, with a message naming it.
TEST(TournamentCommandLine, PlanFieldsOutOfBoundsAreNamed) {
    Folder folder;
    ASSERT_EQ(Tournament(folder, With({"plan", "ab", WAIT_BOT, WAIT_BOT, "--out", "p", "--seeds", "2"}, fast)).exitCode, 0);
    const json plan = json::parse(Read(folder.root / "p" / "plan.json"));
    struct Case {
        std::string pointer;  // a JSON pointer into the plan
        json value;
        std::string message;
    };
    const Case cases[] = {
        {"/matchTimeout", -1, "matchTimeout must be a whole number from 1 to 86400, not -1"},
        {"/matchTimeout", 0, "matchTimeout must be"},
        {"/matchTimeout", 2147483, "matchTimeout must be"},
        {"/matchTimeout", 1.5, "matchTimeout must be"},
        {"/matchTimeout", "600", "matchTimeout must be"},
        {"/cycleLimit", -5, "cycleLimit must be"},
        {"/cycleLimit", 4294967296LL, "cycleLimit must be"},
        {"/sandbox", "yes", "sandbox must be true or false"},
        {"/botTimeLimit", 0, "botTimeLimit must be"},
        {"/botMemoryLimit", -1, "botMemoryLimit must be"},
        {"/matches/0/3", -1, "match 0 seed must be a whole number from 0 to 4294967295, not -1"},
        {"/matches/1/3", 4294967296LL, "match 1 seed must be"},
        {"/matches/0/4", 7, "match 0 blue must be"},
        {"/matches/1/0", 5, "match 1 has index 5"},
        {"/matches/1/4", 0, "match 1 has one entrant on both sides"},
        {"/matches/3/3", 9, "match 3 is not match 2 with the sides swapped"},
        {"/matches/3", json::array({3, 0, 0, 2}), "match 3 must be [index, map, rules, seed, blue, red]"},
        {"/entrants/0/copies", 0, "copies must be a whole number from 1 to 256"},
        {"/entrants/1/name", "waiter", "entrant waiter is there twice"},
        {"/entrants/0/source", "\x1b]0;pwned\x07", "source holds a control byte"},
        {"/maps/0/file", "/etc/passwd", "maps: \"/etc/passwd\" is not a file inside the plan folder"},
        {"/sprt/alpha", 2, "sprt needs"},
        {"/mode", "knockout", "unknown mode"},
    };
    for (const Case& c : cases) {
        json damaged = plan;
        damaged[json::json_pointer(c.pointer)] = c.value;
        std::ofstream(folder.root / "p" / "plan.json") << damaged.dump();
        for (const char* command : {"merge", "run-one"}) {
            const SRunResult run =
                Tournament(folder, std::string(command) == "merge" ? std::vector<std::string>{"merge", "p"}
                                                                   : std::vector<std::string>{"run-one", "p", "0"});
            EXPECT_EQ(run.exitCode, 1) << c.pointer;
            EXPECT_NE(run.errors.find("plan.json: not a valid plan (" + c.message), std::string::npos) << c.pointer << ": " << run.errors;
        }
    }
    json odd = plan;
    odd["matches"].erase(odd["matches"].size() - 1);
    std::ofstream(folder.root / "p" / "plan.json") << odd.dump();
    EXPECT_NE(Tournament(folder, {"merge", "p"}).errors.find("matches must be a list of pairs"), std::string::npos);
}

// Damaged outcome files are each named by merge (the rest still reported), and a link the
// plan folder holds in place of the renderer is replaced by the real one before a match.
TEST(TournamentCommandLine, DamagedPlanFolderIsNamedOrRepaired) {
    ASSERT_TRUE(QuietRendererBuilt());
    Folder folder;
    const auto args = With({"ab", SAMPLE_BOT, WAIT_BOT, "--seeds", "2", "--out", "d"}, fast);
    ASSERT_EQ(Tournament(folder, args).exitCode, 0);
    const fs::path matches = folder.root / "d" / "matches";
    std::ofstream(matches / "000001" / "outcome.json")
        << R"({"index": 1, "result": "victory", "culprit": "none", "cycles": 0, "seconds": 0, "failure": ""})";
    fs::remove(matches / "000002" / "outcome.json");
    ASSERT_EQ(mkfifo((matches / "000002" / "outcome.json").c_str(), 0600), 0);  // would block a plain read
    std::ofstream(matches / "000003" / "outcome.json") << Read(matches / "000000" / "outcome.json");  // another match's
    const SRunResult merge = Tournament(folder, {"merge", "d"});
    EXPECT_EQ(merge.exitCode, 1);
    for (const char* named : {"000001/outcome.json: not a match outcome (unknown result victory)",
                              "000002/outcome.json: not a regular file", "000003/outcome.json: holds the outcome of match 0"})
        EXPECT_NE(merge.errors.find(named), std::string::npos) << merge.errors;
    EXPECT_NE(merge.output.find("1 of 4 matches played"), std::string::npos) << merge.output;

    // The renderer link aimed at a bot library (a renderer runs inside the host, unsandboxed).
    fs::remove(folder.root / "d" / "renderers" / "Quiet.so");
    fs::create_symlink(WAIT_BOT, folder.root / "d" / "renderers" / "Quiet.so");
    fs::remove(matches / "000002" / "outcome.json");
    const SRunResult again = Tournament(folder, args);
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_NE(again.errors.find("000001/outcome.json: not a match outcome"), std::string::npos) << again.errors;
    EXPECT_EQ(fs::read_symlink(folder.root / "d" / "renderers" / "Quiet.so").filename(), "Quiet.so");
    EXPECT_NE(again.output.find("4 of 4 matches played, 0 failed"), std::string::npos) << again.output;
}

TEST(TournamentPlan, PairsSwapSidesAndEmittedScriptsQuoteEveryPath) {
    Folder folder;
    // A folder name a shell would split or expand.
    const std::string out = "it's a $plan";
    const SRunResult run =
        Tournament(folder, With({"plan", "round-robin", WAIT_BOT, std::string(SAMPLE_BOT) + ":2", WAIT_BOT, "--out",
                                 out, "--seeds", "5-6", "--emit", "slurm", "--throttle", "3", "--match-timeout", "3"},
                                fast));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::string error;
    const auto plan = ReadPlan(folder.root / out, error);
    ASSERT_TRUE(plan) << error;
    ASSERT_EQ(plan->entrants.size(), 3u);
    EXPECT_EQ(plan->entrants[0].name, "waiter");
    EXPECT_EQ(plan->entrants[1].name, "Zephrel");
    EXPECT_EQ(plan->entrants[1].copies, 2);
    EXPECT_EQ(plan->entrants[2].name, "waiter-2");  // the same library twice is two entrants
    // Two seeds x three pairings x two sides.
    ASSERT_EQ(plan->matches.size(), 12u);
    for (size_t i = 0; i < plan->matches.size(); i += 2) {
        EXPECT_EQ(plan->matches[i].blue, plan->matches[i + 1].red);
        EXPECT_EQ(plan->matches[i].red, plan->matches[i + 1].blue);
        EXPECT_EQ(plan->matches[i].seed, plan->matches[i + 1].seed);
        EXPECT_EQ(plan->matches[i].seed, i < 6 ? 5u : 6u);
    }
    const std::string sbatch = Read(folder.root / out / "slurm.sbatch");
    EXPECT_NE(sbatch.find("#SBATCH --array=0-11%3\n"), std::string::npos) << sbatch;
    EXPECT_EQ(sbatch.find("#SBATCH --output"), std::string::npos);  // not for a path with blanks
    EXPECT_NE(sbatch.find("plan=" + ShellQuote((folder.root / out).string()) + "\n"), std::string::npos) << sbatch;
    const SRunResult syntax = RunProgram(Program("bash", {"-n", (folder.root / out / "slurm.sbatch").string()}));
    EXPECT_EQ(syntax.exitCode, 0) << syntax.errors;

    // The job list, run by a shell line by line, reaches the plan in that folder.
    ASSERT_EQ(Tournament(folder, With({"plan", "round-robin", WAIT_BOT, std::string(SAMPLE_BOT) + ":2", WAIT_BOT, "--out",
                                       out, "--seeds", "5-6", "--emit", "parallel", "--match-timeout", "3"},
                                      fast)).exitCode, 0);
    const auto jobs = CsvLines(folder.root / out / "jobs.txt");
    ASSERT_EQ(jobs.size(), 12u);
    const SRunResult job = RunProgram(Program("/bin/sh", {"-c", jobs[3]}).In("/"));
    EXPECT_TRUE(fs::exists(folder.root / out / "matches" / "000003" / "outcome.json")) << job.output << job.errors;
    EXPECT_FALSE(fs::exists(folder.root / out / "matches" / "000002"));
}

// The plan pins each entrant's library: a rebuilt one stops a rerun (or starts it afresh
// with --restart), a changed copy in the plan folder stops run-one.
TEST(TournamentPlan, ChangedEntrantStopsTheRun) {
    Folder folder;
    const fs::path bot = folder.root / "mine.so";
    fs::copy_file(WAIT_BOT, bot);
    const auto args = With({"plan", "ab", bot.string(), WAIT_BOT, "--out", "p", "--seeds", "2"}, fast);
    ASSERT_EQ(Tournament(folder, args).exitCode, 0);
    const json plan = json::parse(Read(folder.root / "p" / "plan.json"));
    EXPECT_EQ(plan["entrants"][0]["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(Tournament(folder, args).exitCode, 0);  // unchanged: resumes

    std::ofstream(bot, std::ios::app) << "rebuilt";
    const SRunResult stopped = Tournament(folder, args);
    EXPECT_EQ(stopped.exitCode, 2);
    EXPECT_NE(stopped.errors.find("mine (" + bot.string() + ") changed since the plan"), std::string::npos) << stopped.errors;
    EXPECT_NE(stopped.errors.find("--restart"), std::string::npos);
    EXPECT_EQ(Read(folder.root / "p" / "plan.json"), plan.dump(1) + "\n");

    const SRunResult restarted = Tournament(folder, With(args, {"--restart"}));
    EXPECT_EQ(restarted.exitCode, 0) << restarted.errors;
    const json fresh = json::parse(Read(folder.root / "p" / "plan.json"));
    EXPECT_NE(fresh["entrants"][0]["sha256"], plan["entrants"][0]["sha256"]);
    EXPECT_EQ(Read(folder.root / "p" / "entrants" / "mine.so"), Read(bot));

    std::ofstream(folder.root / "p" / "entrants" / "waiter.so", std::ios::app) << "swapped";
    const SRunResult one = Tournament(folder, {"run-one", "p", "0"});
    EXPECT_EQ(one.exitCode, 2);
    EXPECT_NE(one.errors.find("waiter ("), std::string::npos) << one.errors;
    EXPECT_FALSE(fs::exists(folder.root / "p" / "matches" / "000000" / "outcome.json"));
}

TEST(TournamentCommandLine, HelpShowsEveryDefault) {
    Folder folder;
    const SRunResult run = Tournament(folder, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* shown : {"--maps duel", "--rules default", "--seeds 1-10", "--cycle-limit 2000", "--shared-time 0",
                              "the number of processors", "--out tournament", "elo0=0,elo1=10,alpha=0.05,beta=0.05",
                              "--match-timeout 600", "a replay per match", "--throttle 16", "gen:WxH", "--restart"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown;
}

TEST(TournamentPlan, RerunWithAnotherPlanInTheSameFolderIsRefused) {
    Folder folder;
    ASSERT_EQ(Tournament(folder, With({"plan", "ab", WAIT_BOT, WAIT_BOT, "--out", "p", "--seeds", "2"}, fast)).exitCode, 0);
    const SRunResult run =
        Tournament(folder, With({"plan", "ab", WAIT_BOT, WAIT_BOT, "--out", "p", "--seeds", "3"}, fast));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("holds a different tournament"), std::string::npos) << run.errors;
}

// Sandboxed (the default), a bot that crashes costs only itself and one that hangs loses on
// time; in the host (--sandbox 0, trusted bots) a crash takes the match down and a hang past
// the watchdog's first report still loses on time.
TEST(TournamentRun, CrashesAndHangsCostTheirSide) {
    struct Case {
        std::vector<std::string> options;
        std::string bot;
        std::string result, failure, forfeit;  // in the match where the bot is blue
    };
    const Case cases[] = {
        // Limits with room for a busy machine: an honest bot over its limit fails the match too.
        {{"--bot-time-limit", "1000"}, CRASH_BOT, "red", "", ""},
        {{"--bot-time-limit", "1000"}, HANG_BOT, "red", "", "time limit"},
        {{"--sandbox", "0", "--match-timeout", "2"}, CRASH_BOT, "failed", "SIGSEGV", ""},
        {{"--sandbox", "0", "--match-timeout", "6"}, HANG_BOT, "red", "", "has not answered BOT_TURN"},
    };
    for (const Case& c : cases) {
        Folder folder;
        const SRunResult run =
            Tournament(folder, With(With({"ab", c.bot, WAIT_BOT, "--seeds", "1", "--out", "t"}, fast), c.options));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors.find("warning: --sandbox 0") == std::string::npos, c.options[0] != "--sandbox") << run.errors;
        const auto lines = CsvLines(folder.root / "t" / "matches.csv");
        ASSERT_EQ(lines.size(), 3u) << run.output;
        EXPECT_TRUE(lines[0].starts_with("index,map,rules,seed,blue,red,result,cycles,seconds,replay,failure,fingerprint,repeats,forfeit,"));
        const std::string mirrored = c.result == "red" ? "blue" : c.result;
        for (const bool blue : {true, false}) {
            const std::string& line = lines[blue ? 1 : 2];
            const std::string& result = blue ? c.result : mirrored;
#ifdef VARNOK_SANITIZED  // the sanitizers' own handler ends the host instead of the signal
            if (c.failure == "SIGSEGV") continue;
#endif
            EXPECT_EQ(Column(line, 6), result) << line;
            EXPECT_NE(Column(line, 10).find(c.failure), std::string::npos) << line;
            const std::string forfeit = Column(line, 13);
            EXPECT_EQ(forfeit.empty(), c.forfeit.empty()) << line;
            if (!c.forfeit.empty()) {
                EXPECT_TRUE(forfeit.starts_with(blue ? "blue: bot hanger (Blue/hanger-1.so) " : "red: bot hanger (Red/hanger-1.so) ")) << line;
                EXPECT_NE(forfeit.find(c.forfeit), std::string::npos) << line;
            }
        }
        if (!c.forfeit.empty()) {
            const json summary = json::parse(Read(folder.root / "t" / "summary.json"));
            EXPECT_EQ(summary["entrants"][0]["forfeits"], 2);
            EXPECT_EQ(summary["entrants"][0]["losses"], 2);
            EXPECT_EQ(summary["failed"], 0);
            EXPECT_NE(run.output.find("hanger lost 2 on time"), std::string::npos) << run.output;
            const json outcome = json::parse(Read(folder.root / "t" / "matches" / "000000" / "outcome.json"));
            EXPECT_EQ(outcome["forfeit"], "blue");
            EXPECT_EQ(outcome["result"], "red");
        }
    }
}

// A bot that answers every call within its limit, but so slowly that the match outlasts the
// wall-clock limit, cannot escape a loss that way: the runner asks the host to stop, and
// the side that spent more time in its bots' calls loses on time, as a hanging one does.
TEST(TournamentRun, SlowSideLosesOnTimeAtTheWallClockLimit) {
    ASSERT_TRUE(QuietRendererBuilt());
    for (const char* sandbox : {"1", "0"}) {
        Folder folder;
        const SRunResult run =
            Tournament(folder, With(With({"ab", SLOW_BOT, WAIT_BOT, "--seeds", "1", "--out", "t"}, fast),
                                    // Room for a slow start (sanitizers), none for 300 turns.
                                    {"--match-timeout", "4", "--sandbox", sandbox}));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const auto lines = CsvLines(folder.root / "t" / "matches.csv");
        ASSERT_EQ(lines.size(), 3u) << run.output;
        for (const bool blue : {true, false}) {
            const std::string& line = lines[blue ? 1 : 2];
            EXPECT_EQ(Column(line, 6), blue ? "red" : "blue") << sandbox << ": " << line;
            EXPECT_EQ(Column(line, 10), "") << sandbox << ": " << line;
            const std::string forfeit = Column(line, 13);
            EXPECT_TRUE(forfeit.starts_with(blue ? "blue: " : "red: ")) << sandbox << ": " << line;
            EXPECT_NE(forfeit.find("when the match ran out of time"), std::string::npos) << sandbox << ": " << line;
        }
        const json outcome = json::parse(Read(folder.root / "t" / "matches" / "000000" / "outcome.json"));
        EXPECT_EQ(outcome["forfeit"], "blue") << sandbox;
        EXPECT_EQ(outcome["result"], "red") << sandbox;
        const json summary = json::parse(Read(folder.root / "t" / "summary.json"));
        EXPECT_EQ(summary["failed"], 0) << sandbox;
        EXPECT_EQ(summary["entrants"][0]["forfeits"], 2) << sandbox;
        EXPECT_NE(run.output.find("slower lost 2 on time"), std::string::npos) << run.output;
        // The host ended the match itself, with its result, rather than being killed.
        const json result = json::parse(Read(folder.root / "t" / "matches" / "000000" / "result.json"));
        EXPECT_EQ(result["result"], "none") << sandbox;
        EXPECT_GT(result["stopped"]["blueMs"].get<uint64_t>(), result["stopped"]["redMs"].get<uint64_t>()) << sandbox;
    }
}

// Entrants that attack the runner's files and lines play as if they had only waited: the
// same results as a waiter's, in the run's report and in a later merge.
TEST(TournamentRun, ForgedFilesAndLinesChangeNothing) {
    ASSERT_TRUE(QuietRendererBuilt());
    auto results = [](const fs::path& csv) {
        std::string kept;
        for (const std::string& line : CsvLines(csv)) kept += Column(line, 0) + " " + Column(line, 6) + "\n";
        return kept;
    };
    Folder folder;
    const auto args = With({"--seeds", "3", "--jobs", "1"}, fast);
    ASSERT_EQ(Tournament(folder, With({"ab", SAMPLE_BOT, WAIT_BOT, "--out", "honest"}, args)).exitCode, 0);
    const std::string honest = results(folder.root / "honest" / "matches.csv");
    ASSERT_NE(honest.find(" blue\n"), std::string::npos) << honest;  // the sample bot wins some

    for (const char* attacker : {FORGE_BOT, FRAME_BOT}) {
        const std::string out = fs::path(attacker).stem().string();
        const SRunResult run = Tournament(folder, With({"ab", SAMPLE_BOT, attacker, "--out", out}, args));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::string csv = Read(folder.root / out / "matches.csv");
        if (std::string(attacker) == FORGE_BOT) {
            EXPECT_EQ(results(folder.root / out / "matches.csv"), honest) << out;
        } else {
            // A bot that kills itself leaves the match to the sample bot, whatever it printed.
            for (const std::string& line : CsvLines(folder.root / out / "matches.csv")) {
                if (Column(line, 0) == "index") continue;
                EXPECT_EQ(Column(line, 6), Column(line, 4) == "Zephrel" ? "blue" : "red") << line;
            }
            EXPECT_EQ(csv.find("crashed"), std::string::npos) << csv;
        }
        const SRunResult merge = Tournament(folder, {"merge", out});
        EXPECT_EQ(merge.exitCode, 0) << merge.errors;
        EXPECT_EQ(Read(folder.root / out / "matches.csv"), csv) << out;
    }
}

// Processes whose working directory lies under `folder`.
int ProcessesIn(const fs::path& folder) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
        if (!ec && cwd.string().starts_with(folder.string())) ++count;
    }
    return count;
}

TEST(TournamentRun, InterruptedRunLeavesNoMatchBehind) {
    Folder folder;
    RunningProgram tournament(Program(TOURNAMENT_PROGRAM, {"ab", HANG_BOT, HANG_BOT, "--out", "i", "--jobs", "2",
                                                           "--match-timeout", "60", "--bot-time-limit", "60000"})
                                  .In(folder.root.string())
                                  .Timeout(std::chrono::seconds(30)));
    const fs::path matches = folder.root / "i" / "matches";
    // Two hanging matches (and their bots).
    ASSERT_TRUE(tournament.WaitUntil([&] { return ProcessesIn(matches) >= 2; })) << ProcessesIn(matches);
    tournament.Signal(SIGTERM);
    const SRunResult run = tournament.Finish();
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.signal << " " << run.errors;
    for (int wait = 0; wait < 40 && ProcessesIn(matches) > 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ProcessesIn(matches), 0);
}

// The processes below `root` (its children, theirs, ...), alive and not zombies.
std::vector<pid_t> Descendants(pid_t root) {
    std::map<pid_t, pid_t> parents;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string stat = Read(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2 || state == 'Z') continue;
        parents[static_cast<pid_t>(std::atol(entry.path().filename().c_str()))] = static_cast<pid_t>(parent);
    }
    std::vector<pid_t> found;
    for (const auto& [pid, parent] : parents) {
        pid_t up = parent;
        for (int depth = 0; depth < 64 && up > 1; ++depth) {
            if (up == root) {
                found.push_back(pid);
                break;
            }
            const auto above = parents.find(up);
            if (above == parents.end()) break;
            up = above->second;
        }
    }
    return found;
}

bool Alive(pid_t pid) {
    const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Nothing can catch SIGKILL: the hosts go with the runner all the same, and their bots with them.
TEST(TournamentRun, KilledRunnerLeavesNothingRunning) {
    for (const char* sandbox : {"1", "0"}) {
        Folder folder;
        RunningProgram tournament(
            Program(TOURNAMENT_PROGRAM, {"ab", HANG_BOT, HANG_BOT, "--out", "k", "--jobs", "2", "--match-timeout", "60",
                                         "--bot-time-limit", "60000", "--sandbox", sandbox})
                .In(folder.root.string())
                .Timeout(std::chrono::seconds(30)));
        // Two hosts, each with its two bots when sandboxed, hanging in their first turn.
        const size_t expected = std::string(sandbox) == "1" ? 6 : 2;
        std::vector<pid_t> below;
        ASSERT_TRUE(tournament.WaitUntil([&] { return (below = Descendants(tournament.Pid())).size() >= expected; }))
            << sandbox << ": " << below.size();
        tournament.Pause(std::chrono::milliseconds(300));  // into the hanging calls
        below = Descendants(tournament.Pid());
        tournament.Signal(SIGKILL);
        EXPECT_EQ(tournament.Finish().signal, SIGKILL) << sandbox;
        auto left = [&] { return std::count_if(below.begin(), below.end(), Alive); };
        for (int wait = 0; wait < 40 && left() > 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(left(), 0) << sandbox;
    }
}

TEST(TournamentRun, ResumesWhereItStopped) {
    ASSERT_TRUE(QuietRendererBuilt());
    Folder folder;
    const auto args = With({"round-robin", WAIT_BOT, SAMPLE_BOT, "--seeds", "2", "--out", "r"}, fast);
    ASSERT_EQ(Tournament(folder, args).exitCode, 0);
    const std::string first = Read(folder.root / "r" / "matches.csv");
    fs::remove(folder.root / "r" / "matches" / "000002" / "outcome.json");
    const SRunResult again = Tournament(folder, args);
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_NE(again.errors.find("Resuming: 3 of 4 matches already played"), std::string::npos) << again.errors;
    auto withoutSeconds = [](const std::string& csv) {
        std::string kept;
        std::istringstream in(csv);
        for (std::string line; std::getline(in, line);) kept += Column(line, 6) + Column(line, 7) + "\n";
        return kept;
    };
    EXPECT_EQ(withoutSeconds(Read(folder.root / "r" / "matches.csv")), withoutSeconds(first));
}

// Every match puts each bot on the side the plan says, so in every pair one side plays the
// team it did not choose; the replays still re-simulate exactly.
TEST(TournamentRun, ReplaysOfForcedSidesVerify) {
    ASSERT_TRUE(QuietRendererBuilt());
    Folder folder;
    ASSERT_EQ(Tournament(folder, With({"round-robin", SAMPLE_BOT, std::string(WAIT_BOT) + ":2", "--seeds", "2",
                                       "--out", "v"},
                                      fast)).exitCode, 0);
    const auto lines = CsvLines(folder.root / "v" / "matches.csv");
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string replay = Column(lines[i], 9);
        ASSERT_FALSE(replay.empty()) << lines[i];
        const SRunResult verify =
            RunProgram(Program(REPLAY_PROGRAM, {"verify", (folder.root / "v" / replay).string()}));
        EXPECT_EQ(verify.exitCode, 0) << lines[i] << ": " << verify.output << verify.errors;
    }
}

// On generated maps every pair is a match of its own, so the test can decide; H1 at a
// difference the sample bot clears against a bot that only waits.
TEST(TournamentAB, SampleBotAgainstAWaiterAcceptsH1) {
    ASSERT_TRUE(QuietRendererBuilt());
    Folder folder;
    auto args = With({"ab", SAMPLE_BOT, WAIT_BOT, "--seeds", "1-200", "--out", "ab"}, fast);
    args = With(args, {"--maps", "gen:16x12", "--sprt", "elo0=0,elo1=200"});
    const SRunResult run = Tournament(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const json summary = json::parse(Read(folder.root / "ab" / "summary.json"));
    EXPECT_EQ(summary["sprt"]["decision"], "H1") << summary.dump(1);
    EXPECT_LT(summary["played"].get<int>(), 400);  // stopped early
    EXPECT_GT(summary["entrants"][0]["wins"].get<int>(), summary["entrants"][0]["losses"].get<int>());
    EXPECT_NE(run.output.find("H1 accepted"), std::string::npos) << run.output;
}

TEST(TournamentAB, BotAgainstItsOwnCopyDoesNotAcceptH1) {
    ASSERT_TRUE(QuietRendererBuilt());
    Folder folder;
    const SRunResult run =
        Tournament(folder, With({"ab", SAMPLE_BOT, SAMPLE_BOT, "--seeds", "1-200", "--out", "self"}, fast));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const json summary = json::parse(Read(folder.root / "self" / "summary.json"));
    EXPECT_NE(summary["sprt"]["decision"], "H1") << summary.dump(1);
}

// Deterministic bots play one match per map whatever the seed: on a named map the report
// says so and the test accepts nothing on the copies; on generated maps every pair differs.
TEST(TournamentAB, RepeatedMatchesOnNamedMapsDistinctOnGeneratedOnes) {
    ASSERT_TRUE(QuietRendererBuilt());
    Folder folder;
    const auto entrants = std::vector<std::string>{"ab", std::string(SAMPLE_BOT) + ":2", std::string(STARTER_BOT) + ":2"};
    const SRunResult named = Tournament(folder, With(With(entrants, fast), {"--seeds", "1-6", "--out", "named"}));
    ASSERT_EQ(named.exitCode, 0) << named.errors;
    const json repeated = json::parse(Read(folder.root / "named" / "summary.json"));
    EXPECT_EQ(repeated["pairs_played"], 6);
    // The seed moves a spawn now and then, so the pairs there differ: every one counts.
    EXPECT_EQ(repeated["maps"][0]["repeats"], "all");
    EXPECT_EQ(repeated["pairs_distinct"], 6);
    EXPECT_EQ(repeated["sprt"]["pairs"], repeated["pairs_distinct"]);
    EXPECT_EQ(repeated["sprt"]["decision"], "none");
    EXPECT_NE(named.output.find(" of 6 pairs repeated an earlier pair move for move"), std::string::npos) << named.output;
    EXPECT_NE(named.output.find("--maps gen:"), std::string::npos);
    // A repeated match names an earlier one with its fingerprint and result.
    const auto lines = CsvLines(folder.root / "named" / "matches.csv");
    ASSERT_EQ(lines.size(), 13u);
    int repeats = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (Column(lines[i], 12).empty()) continue;
        ++repeats;
        const size_t earlier = std::stoul(Column(lines[i], 12)) + 1;
        ASSERT_LT(earlier, i);
        EXPECT_EQ(Column(lines[earlier], 11), Column(lines[i], 11));
        EXPECT_EQ(Column(lines[earlier], 6), Column(lines[i], 6));
    }
    EXPECT_EQ(repeats, 2 * (6 - repeated["pairs_distinct"].get<int>()));

    const SRunResult generated =
        Tournament(folder, With(With(entrants, fast), {"--seeds", "1-4", "--out", "gen", "--maps", "duel,gen:14x10"}));
    ASSERT_EQ(generated.exitCode, 0) << generated.errors;
    const json distinct = json::parse(Read(folder.root / "gen" / "summary.json"));
    EXPECT_EQ(distinct["pairs_played"], 8);
    EXPECT_EQ(distinct["maps"][1]["map"], "gen-14x10");
    // Both matches of a pair on the seed's own map, kept in the plan folder.
    const auto genLines = CsvLines(folder.root / "gen" / "matches.csv");
    int generatedMatches = 0;
    for (const std::string& line : genLines) {
        if (!Column(line, 1).starts_with("gen-")) continue;
        ++generatedMatches;
        EXPECT_EQ(Column(line, 1), "gen-14x10-" + Column(line, 3)) << line;
        EXPECT_EQ(Column(line, 12), "") << line;  // each seed's map plays its own matches
    }
    EXPECT_EQ(generatedMatches, 8);
    for (int seed = 1; seed <= 4; ++seed)
        EXPECT_TRUE(fs::exists(folder.root / "gen" / "maps" / ("gen-14x10-" + std::to_string(seed) + ".cfg"))) << seed;
}

// A Python entrant is copied with the plan under its own ending and plays like a library.
TEST(TournamentRun, PythonEntrantPlaysLikeALibrary) {
    ASSERT_TRUE(QuietRendererBuilt());
    Folder folder;
    const SRunResult run =
        Tournament(folder, With({"round-robin", STARTER_PY, WAIT_BOT, "--seeds", "1", "--out", "py"}, fast));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(fs::is_regular_file(folder.root / "py" / "entrants" / "starter.py"));
    EXPECT_TRUE(fs::is_symlink(folder.root / "py" / "teams" / "starter" / "starter-1.py"));
    const json summary = json::parse(Read(folder.root / "py" / "summary.json"));
    EXPECT_EQ(summary["played"].get<int>(), 2) << summary.dump(1);
    EXPECT_EQ(summary["entrants"][0]["wins"].get<int>(), 2) << summary.dump(1);
    EXPECT_EQ(summary["entrants"][0]["file"], "entrants/starter.py");
}

// A user whose umask keeps others out of everything new (077): the sandboxed bots, each
// run as a user of its own, still play, a library and a Python bot alike.
TEST(TournamentRun, SandboxedBotsPlayUnderAPrivateUmask) {
    ASSERT_TRUE(QuietRendererBuilt());
    Folder folder;
    // The shell only sets the umask of the child and becomes the tournament.
    std::vector<std::string> args = {"-c", "umask 077 && exec \"$0\" \"$@\"", TOURNAMENT_PROGRAM};
    for (const std::string& arg : With({"round-robin", STARTER_PY, SAMPLE_BOT, WAIT_BOT, "--seeds", "1", "--out", "private"}, fast))
        args.push_back(arg);
    const SRunResult run =
        RunProgram(Program("/bin/sh", args).In(folder.root.string()).Timeout(std::chrono::minutes(10)));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(fs::status(folder.root / "private").permissions() & fs::perms::others_all, fs::perms::none)
        << "the umask held in the child";
    const json summary = json::parse(Read(folder.root / "private" / "summary.json"));
    EXPECT_EQ(summary["played"].get<int>(), 6) << summary.dump(1);
    EXPECT_EQ(summary["failed"].get<int>(), 0) << Read(folder.root / "private" / "matches.csv");
}

}  // namespace
}  // namespace VK::Tournament

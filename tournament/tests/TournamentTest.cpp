// Whole tournaments: the real varnok-tournament running the real Varnok with real bot
// libraries, in temporary folders, on the tiny duel map with a low cycle limit.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Emit.h"
#include "Plan.h"

namespace VK::Tournament {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct SRun {
    int exitCode = -1;
    std::string output, errors;
};

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "varnok-tournament-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!std::getenv("VARNOK_KEEP_ARENA")) fs::remove_all(root, ignored);
    }
    fs::path root;
};

std::string Read(const fs::path& file) { return ReadWholeFile(file).value_or(""); }

// varnok-tournament with `args`, run in `folder`, no input.
SRun Tournament(const Folder& folder, const std::vector<std::string>& args) {
    std::string command = "cd " + ShellQuote(folder.root.string()) + " && " + ShellQuote(TOURNAMENT_PROGRAM);
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    command += " </dev/null >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    SRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = Read(folder.root / "stdout.txt");
    run.errors = Read(folder.root / "stderr.txt");
    return run;
}

bool HeadlessMatchesAvailable() {
    return fs::exists(fs::path(TOURNAMENT_PROGRAM).parent_path() / "Renderers" / "Quiet.so");
}

std::vector<std::string> CsvLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(Read(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The column of a matches.csv line (fields hold no commas in these tests but the failure,
// column 10, before the fingerprint and the index a repeated match repeats).
std::string Column(const std::string& line, int column) {
    const size_t last = line.rfind(','), fingerprint = line.rfind(',', last - 1);
    if (column == 12) return line.substr(last + 1);
    if (column == 11) return line.substr(fingerprint + 1, last - fingerprint - 1);
    std::istringstream in(line.substr(0, fingerprint));
    std::string field;
    for (int i = 0; i <= column; ++i) std::getline(in, field, i == 10 ? '\n' : ',');
    return field;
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
        const SRun run = Tournament(folder, c.args);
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
        const SRun run = Tournament(folder, c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    const std::string plan = Read(folder.root / "p" / "plan.json");
    for (const std::string& damaged : {plan.substr(0, plan.size() / 2), std::string("{\"format\": 3}"),
                                       std::string("\x89PNG\r\n"), plan.substr(0, plan.find("\"entrants\"")) + "\"entrants\": [{\"name\": \"../x\", \"source\": \"\", \"copies\": 1}]}"}) {
        std::ofstream(folder.root / "p" / "plan.json") << damaged;
        const SRun run = Tournament(folder, {"merge", "p"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find("plan.json: not a valid plan"), std::string::npos) << run.errors;
    }
}

TEST(TournamentPlan, PairsSwapSidesAndEmittedScriptsQuoteEveryPath) {
    Folder folder;
    // A folder name a shell would split or expand.
    const std::string out = "it's a $plan";
    const SRun run = Tournament(folder, With({"plan", "round-robin", WAIT_BOT, std::string(SAMPLE_BOT) + ":2", WAIT_BOT,
                                              "--out", out, "--seeds", "5-6", "--emit", "slurm", "--throttle", "3", "--match-timeout", "3"},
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
    EXPECT_EQ(std::system(("bash -n " + ShellQuote((folder.root / out / "slurm.sbatch").string())).c_str()), 0);

    // The job list, run by a shell line by line, reaches the plan in that folder.
    ASSERT_EQ(Tournament(folder, With({"plan", "round-robin", WAIT_BOT, std::string(SAMPLE_BOT) + ":2", WAIT_BOT, "--out",
                                       out, "--seeds", "5-6", "--emit", "parallel", "--match-timeout", "3"},
                                      fast)).exitCode, 0);
    const auto jobs = CsvLines(folder.root / out / "jobs.txt");
    ASSERT_EQ(jobs.size(), 12u);
    const std::string oneJob = "cd / && " + jobs[3] + " > " + ShellQuote((folder.root / "job.txt").string()) + " 2>&1";
    std::system(oneJob.c_str());
    EXPECT_TRUE(fs::exists(folder.root / out / "matches" / "000003" / "outcome.json")) << Read(folder.root / "job.txt");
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
    const SRun stopped = Tournament(folder, args);
    EXPECT_EQ(stopped.exitCode, 2);
    EXPECT_NE(stopped.errors.find("mine (" + bot.string() + ") changed since the plan"), std::string::npos) << stopped.errors;
    EXPECT_NE(stopped.errors.find("--restart"), std::string::npos);
    EXPECT_EQ(Read(folder.root / "p" / "plan.json"), plan.dump(1) + "\n");

    const SRun restarted = Tournament(folder, With(args, {"--restart"}));
    EXPECT_EQ(restarted.exitCode, 0) << restarted.errors;
    const json fresh = json::parse(Read(folder.root / "p" / "plan.json"));
    EXPECT_NE(fresh["entrants"][0]["sha256"], plan["entrants"][0]["sha256"]);
    EXPECT_EQ(Read(folder.root / "p" / "entrants" / "mine.so"), Read(bot));

    std::ofstream(folder.root / "p" / "entrants" / "waiter.so", std::ios::app) << "swapped";
    const SRun one = Tournament(folder, {"run-one", "p", "0"});
    EXPECT_EQ(one.exitCode, 2);
    EXPECT_NE(one.errors.find("waiter ("), std::string::npos) << one.errors;
    EXPECT_FALSE(fs::exists(folder.root / "p" / "matches" / "000000" / "outcome.json"));
}

TEST(TournamentCommandLine, HelpShowsEveryDefault) {
    Folder folder;
    const SRun run = Tournament(folder, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* shown : {"--maps duel", "--rules default", "--seeds 1-10", "--cycle-limit 2000", "--shared-time 0",
                              "the number of processors", "--out tournament", "elo0=0,elo1=10,alpha=0.05,beta=0.05",
                              "--match-timeout 600", "a replay per match", "--throttle 16", "gen:WxH", "--restart"})
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown;
}

TEST(TournamentPlan, RerunWithAnotherPlanInTheSameFolderIsRefused) {
    Folder folder;
    ASSERT_EQ(Tournament(folder, With({"plan", "ab", WAIT_BOT, WAIT_BOT, "--out", "p", "--seeds", "2"}, fast)).exitCode, 0);
    const SRun run = Tournament(folder, With({"plan", "ab", WAIT_BOT, WAIT_BOT, "--out", "p", "--seeds", "3"}, fast));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("holds a different tournament"), std::string::npos) << run.errors;
}

// A host that dies in one match costs that match only; one that hangs is killed.
TEST(TournamentRun, CrashAndHangCostOneMatchEach) {
    Folder folder;
    const SRun run = Tournament(
        folder, With(With({"gauntlet", WAIT_BOT, CRASH_BOT, HANG_BOT, SAMPLE_BOT, "--seeds", "1", "--out", "g"}, fast),
                     {"--match-timeout", "2"}));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto lines = CsvLines(folder.root / "g" / "matches.csv");
    ASSERT_EQ(lines.size(), 7u) << run.output;
    EXPECT_EQ(lines[0], "index,map,rules,seed,blue,red,result,cycles,seconds,replay,failure,fingerprint,repeats");
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string result = Column(lines[i], 6), failure = Column(lines[i], 10);
        if (i <= 2) {
            EXPECT_EQ(result, "failed") << lines[i];
#ifndef VARNOK_SANITIZED  // the sanitizers' own handler ends the host instead of the signal
            EXPECT_NE(failure.find("SIGSEGV"), std::string::npos) << lines[i];
#endif
        } else if (i <= 4) {
            EXPECT_EQ(result, "failed") << lines[i];
            EXPECT_NE(failure.find("wall-clock limit of 2 s"), std::string::npos) << lines[i];
        } else if (HeadlessMatchesAvailable()) {
            EXPECT_NE(result, "failed") << lines[i];
        }
    }
    const json summary = json::parse(Read(folder.root / "g" / "summary.json"));
    EXPECT_EQ(summary["planned"], 6);
    EXPECT_EQ(summary["played"], 6);
    EXPECT_EQ(summary["entrants"][0]["name"], "waiter");
    EXPECT_EQ(summary["entrants"][1]["failed"], 2);
    EXPECT_NE(run.output.find("6 of 6 matches played"), std::string::npos) << run.output;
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
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.root.c_str()) != 0) _exit(127);
        execl(TOURNAMENT_PROGRAM, "varnok-tournament", "ab", HANG_BOT, HANG_BOT, "--out", "i", "--jobs", "2",
              "--match-timeout", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    const fs::path matches = folder.root / "i" / "matches";
    for (int wait = 0; wait < 200 && ProcessesIn(matches) < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(ProcessesIn(matches), 2);  // two hanging matches
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    for (int wait = 0; wait < 40 && ProcessesIn(matches) > 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ProcessesIn(matches), 0);
}

TEST(TournamentRun, ResumesWhereItStopped) {
    if (!HeadlessMatchesAvailable()) GTEST_SKIP() << "no Quiet renderer";
    Folder folder;
    const auto args = With({"round-robin", WAIT_BOT, SAMPLE_BOT, "--seeds", "2", "--out", "r"}, fast);
    ASSERT_EQ(Tournament(folder, args).exitCode, 0);
    const std::string first = Read(folder.root / "r" / "matches.csv");
    fs::remove(folder.root / "r" / "matches" / "000002" / "outcome.json");
    const SRun again = Tournament(folder, args);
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
    if (!HeadlessMatchesAvailable()) GTEST_SKIP() << "no Quiet renderer";
    Folder folder;
    ASSERT_EQ(Tournament(folder, With({"round-robin", SAMPLE_BOT, std::string(WAIT_BOT) + ":2", "--seeds", "2",
                                       "--out", "v"},
                                      fast)).exitCode, 0);
    const auto lines = CsvLines(folder.root / "v" / "matches.csv");
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string replay = Column(lines[i], 9);
        ASSERT_FALSE(replay.empty()) << lines[i];
        const std::string verify = ShellQuote(REPLAY_PROGRAM) + " verify " + ShellQuote((folder.root / "v" / replay).string()) +
                                   " > " + ShellQuote((folder.root / "verify.txt").string());
        EXPECT_EQ(std::system(verify.c_str()), 0) << lines[i] << ": " << Read(folder.root / "verify.txt");
    }
}

// On generated maps every pair is a match of its own, so the test can decide; H1 at a
// difference the sample bot clears against a bot that only waits.
TEST(TournamentAB, SampleBotAgainstAWaiterAcceptsH1) {
    if (!HeadlessMatchesAvailable()) GTEST_SKIP() << "no Quiet renderer";
    Folder folder;
    auto args = With({"ab", SAMPLE_BOT, WAIT_BOT, "--seeds", "1-200", "--out", "ab"}, fast);
    args = With(args, {"--maps", "gen:16x12", "--sprt", "elo0=0,elo1=200"});
    const SRun run = Tournament(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const json summary = json::parse(Read(folder.root / "ab" / "summary.json"));
    EXPECT_EQ(summary["sprt"]["decision"], "H1") << summary.dump(1);
    EXPECT_LT(summary["played"].get<int>(), 400);  // stopped early
    EXPECT_GT(summary["entrants"][0]["wins"].get<int>(), summary["entrants"][0]["losses"].get<int>());
    EXPECT_NE(run.output.find("H1 accepted"), std::string::npos) << run.output;
}

TEST(TournamentAB, BotAgainstItsOwnCopyDoesNotAcceptH1) {
    if (!HeadlessMatchesAvailable()) GTEST_SKIP() << "no Quiet renderer";
    Folder folder;
    const SRun run = Tournament(folder, With({"ab", SAMPLE_BOT, SAMPLE_BOT, "--seeds", "1-200", "--out", "self"}, fast));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const json summary = json::parse(Read(folder.root / "self" / "summary.json"));
    EXPECT_NE(summary["sprt"]["decision"], "H1") << summary.dump(1);
}

// Deterministic bots play one match per map whatever the seed: on a named map the report
// says so and the test accepts nothing on the copies; on generated maps every pair differs.
TEST(TournamentAB, RepeatedMatchesOnNamedMapsDistinctOnGeneratedOnes) {
    if (!HeadlessMatchesAvailable()) GTEST_SKIP() << "no Quiet renderer";
    Folder folder;
    const auto entrants = std::vector<std::string>{"ab", std::string(SAMPLE_BOT) + ":2", std::string(STARTER_BOT) + ":2"};
    const SRun named = Tournament(folder, With(With(entrants, fast), {"--seeds", "1-6", "--out", "named"}));
    ASSERT_EQ(named.exitCode, 0) << named.errors;
    const json repeated = json::parse(Read(folder.root / "named" / "summary.json"));
    EXPECT_EQ(repeated["pairs_played"], 6);
    EXPECT_LE(repeated["pairs_distinct"], 3);  // the seed moves a spawn now and then, no more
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

    const SRun generated =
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

}  // namespace
}  // namespace VK::Tournament

// What the runner reads back from a match: the host's result file (or the bot's fault it
// wrote instead), how the host ended, and the outcome it leaves; and what it writes into
// matches.csv. Damaged input gives a failed match with a reason, never a crash.
#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include "Match.h"
#include "Report.h"

namespace VK::Tournament {
namespace {

TEST(MatchFiles, ResultFileToOutcome) {
    struct Case {
        std::string text;
        EResult result;
        int64_t cycles;
        std::string failure;
        ESide forfeit = ESide::None;
        std::string forfeitReason = "";
    };
    const std::string hung = R"({"file": "Red/h-1.so", "name": "h", "team": "red", "reason": "time limit"})";
    const std::string crashed = R"({"file": "Blue/c-1.so", "name": "c", "team": "blue", "reason": "SIGSEGV"})";
    const Case cases[] = {
        {R"({"version": 1, "result": "blue", "cycles": 17, "bots": []})", EResult::Blue, 17, ""},
        {R"({"version": 1, "result": "tie", "cycles": 300, "cycleLimitReached": true})", EResult::Tie, 300, ""},
        {R"({"version": 1, "result": "red", "cycles": 4})", EResult::Red, 4, ""},
        {R"({"version": 1, "result": "none", "error": "Could not load map"})", EResult::Failed, 0,
         "setup failed: Could not load map"},
        {R"({"version": 1, "result": "purple", "cycles": 4})", EResult::Failed, 0, "result file: unknown result purple"},
        {R"({"version": 1, "result": "blue", "cyc)", EResult::Failed, 0, "result file unreadable ("},  // cut short
        {"", EResult::Failed, 0, "result file unreadable ("},
        {R"({"version": 1, "result": 3})", EResult::Failed, 0, "result file unreadable ("},
        {R"([1, 2])", EResult::Failed, 0, "result file unreadable ("},
        // A bot killed at its time limit loses for its side, whatever the board says.
        {R"({"result": "red", "cycles": 9, "bots": [)" + crashed + "," + hung + "]}", EResult::Blue, 9, "", ESide::Red,
         "bot h (Red/h-1.so) time limit"},
        {R"({"result": "tie", "cycles": 9, "bots": [)" + hung + "]}", EResult::Blue, 9, "", ESide::Red, "bot h (Red/h-1.so) time limit"},
        {R"({"result": "blue", "cycles": 9, "bots": [)" + crashed + "]}", EResult::Blue, 9, ""},
        {R"({"result": "red", "cycles": 9, "bots": [{"file": "Blue/x-1.so", "reason": "time limit"}, )" + hung + "]}",
         EResult::Failed, 0, "both sides lost on time"},
    };
    for (const Case& c : cases) {
        const SOutcome outcome = OutcomeFromResultFile(c.text);
        EXPECT_EQ(outcome.result, c.result) << c.text;
        EXPECT_EQ(outcome.cycles, c.cycles) << c.text;
        EXPECT_TRUE(outcome.failure.starts_with(c.failure)) << c.text << " -> " << outcome.failure;
        EXPECT_EQ(outcome.forfeit, c.forfeit) << c.text;
        EXPECT_EQ(outcome.forfeitReason, c.forfeitReason) << c.text;
    }
}

// What befell each side's bots, from the host's words per bot: failures by reason (a failed
// bot's last failing call is its failure, not a throw), calls that threw, bots turned away.
// Whatever a bot names itself or its reason, the count stays bounded and printable; a setup
// that failed turned every bot away, none by its own doing.
TEST(MatchFiles, BotTroubleFromTheResultFile) {
    const std::string bots = R"([
        {"file": "Blue/c-1.so", "team": "blue", "exit": "failed", "reason": "SIGSEGV", "failures": 1},
        {"file": "Blue/c-2.so", "team": "blue", "exit": "failed", "reason": "SIGSEGV", "failures": 3},
        {"file": "Blue/t-1.so", "team": "blue", "exit": "alive", "failures": 4},
        {"file": "Red/h-1.so", "team": "red", "exit": "failed", "reason": "time limit", "failures": 1},
        {"file": "Red/j-1.so", "team": "red", "exit": "rejected", "failures": 1},
        {"file": "Red/x-1.so", "team": "red", "exit": "failed", "reason": "\u001b[2J)" +
                             std::string(100, 'z') + R"(", "failures": -5},
        {"file": "Red/y-1.so", "team": "red", "exit": "alive", "failures": "many"}])";
    const SOutcome outcome = OutcomeFromResultFile(R"({"result": "blue", "cycles": 9, "bots": )" + bots + "}");
    EXPECT_EQ(outcome.blueBots.failed, (std::map<std::string, int64_t>{{"SIGSEGV", 2}}));
    EXPECT_EQ(outcome.blueBots.threw, 6);
    EXPECT_EQ(outcome.blueBots.satOut, 0);
    const std::string odd = "?[2J" + std::string(60, 'z');
    EXPECT_EQ(outcome.redBots.failed, (std::map<std::string, int64_t>{{"time limit", 1}, {odd, 1}}));
    EXPECT_EQ(outcome.redBots.threw, 1);  // the rejected bot's join threw
    EXPECT_EQ(outcome.redBots.satOut, 1);
    EXPECT_EQ(TroubleWords(outcome.blueBots), "2 x SIGSEGV, 6 exceptions");

    // Kept in the outcome file as it was, and a forged count is refused.
    std::string error;
    const auto back = ParseOutcome(OutcomeJson(outcome), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->blueBots, outcome.blueBots);
    EXPECT_EQ(back->redBots, outcome.redBots);
    const std::string head =
        R"({"index": 1, "result": "tie", "culprit": "none", "cycles": 0, "seconds": 0, "failure": "", "bots": )";
    for (const char* forged : {R"({"blue": {"threw": -1}})", R"({"red": {"failed": {"SIGSEGV": 1e12}}})",
                               R"({"red": {"failed": {"": 1}}})", R"({"blue": []})", R"([])"}) {
        EXPECT_FALSE(ParseOutcome(head + forged + "}", error)) << forged;
    }

    const SOutcome setup = OutcomeFromResultFile(R"({"result": "none", "error": "no map", "bots": [
        {"file": "Red/j-1.so", "team": "red", "exit": "rejected", "failures": 0}]})");
    EXPECT_EQ(setup.result, EResult::Failed);
    EXPECT_TRUE(setup.redBots.Empty());
}

// A match the runner stopped at its wall-clock limit: undecided, the side that spent more
// time in its bots' calls loses on time; between equals, the side being called; a match
// decided in its last cycle, or one with a bot killed at its time limit, keeps that verdict.
TEST(MatchFiles, StoppedMatchToOutcome) {
    struct Case {
        std::string stopped, result = "none", bots = "[]";
        EResult expected;
        ESide forfeit;
        std::string reason;  // the start of the forfeit reason or of the failure
    };
    const std::string slowRed = R"({"file": "Red/s-1.so", "name": "s", "team": "red"})";
    const Case cases[] = {
        {R"({"blueMs": 40, "redMs": 2000, "calling": )" + slowRed + "}", "none", "[]", EResult::Blue, ESide::Red,
         "bot s (Red/s-1.so) was being called; blue spent 40 ms in its bots' calls, red 2000 ms"},
        {R"({"blueMs": 2000, "redMs": 40, "calling": null})", "none", "[]", EResult::Red, ESide::Blue, "blue spent 2000 ms"},
        // The slower side loses even when the request came during the other side's call.
        {R"({"blueMs": 2000, "redMs": 40, "calling": )" + slowRed + "}", "none", "[]", EResult::Red, ESide::Blue,
         "blue spent 2000 ms"},
        {R"({"blueMs": 7, "redMs": 7, "calling": )" + slowRed + "}", "none", "[]", EResult::Blue, ESide::Red, "bot s (Red/s-1.so)"},
        {R"({"blueMs": 7, "redMs": 7, "calling": null})", "none", "[]", EResult::Failed, ESide::None,
         "stopped at the wall-clock limit: blue spent 7 ms"},
        {R"({"blueMs": 2000, "redMs": 40, "calling": null})", "red", "[]", EResult::Red, ESide::None, ""},
        {R"({"blueMs": 2000, "redMs": 40, "calling": null})", "none",
         R"([{"file": "Red/h-1.so", "name": "h", "team": "red", "reason": "time limit"}])", EResult::Blue, ESide::Red,
         "bot h (Red/h-1.so) time limit"},
        // Damaged: a reason, never a guess.
        {R"({"blueMs": -5, "redMs": 40})", "none", "[]", EResult::Failed, ESide::None, "result file unreadable ("},
        {R"({"redMs": 40})", "none", "[]", EResult::Failed, ESide::None, "result file unreadable ("},
    };
    for (const Case& c : cases) {
        const std::string text = R"({"result": ")" + c.result + R"(", "cycles": 12, "bots": )" + c.bots +
                                 R"(, "error": null, "stopped": )" + c.stopped + "}";
        const SOutcome outcome = OutcomeFromResultFile(text);
        EXPECT_EQ(outcome.result, c.expected) << text;
        EXPECT_EQ(outcome.forfeit, c.forfeit) << text;
        const std::string& said = c.expected == EResult::Failed ? outcome.failure : outcome.forfeitReason;
        EXPECT_TRUE(said.starts_with(c.reason)) << text << " -> " << said;
        if (c.expected != EResult::Failed) {
            EXPECT_EQ(outcome.cycles, 12) << text;
        }
    }
}

// What a bot's call did to a trusted host, as the host wrote it on its result pipe.
std::string FaultDocument(const char* kind, const std::string& file, const std::string& report) {
    return std::string(R"({"version": 1, "result": "none", ")") + kind + R"(": {"file": ")" + file +
           R"(", "name": "x", "call": "BOT_TURN", "cycle": 12, "report": ")" + report + R"("}})";
}

TEST(MatchFiles, BotFaultOnTheResultPipeNamesTheSide) {
    const std::string crashed = "bot ninja (bot) (Blue/Zephrel-2.so) crashed with SIGSEGV in BOT_TURN, cycle 12";
    const std::string hung = "bot x (./Red/a-1.so) has not answered BOT_TURN for 5 s (cycle 3)";
    struct Case {
        std::string text;
        bool found;
        bool hang = false;
        ESide side = ESide::None;
        std::string report = "";
    };
    const Case cases[] = {
        {FaultDocument("crash", "Blue/Zephrel-2.so", crashed), true, false, ESide::Blue, crashed},
        {FaultDocument("hang", "./Red/a-1.so", hung), true, true, ESide::Red, hung},
        {FaultDocument("crash", "Bots/a.so", "bot x (Bots/a.so) crashed"), true, false, ESide::None,
         "bot x (Bots/a.so) crashed"},
        // A result, nothing, or a damaged document: no fault, whatever it mentions.
        {R"({"version": 1, "result": "blue", "cycles": 17, "bots": []})", false},
        {"", false},
        {"{", false},
        {FaultDocument("crash", "Blue/a-1.so", "cut short").substr(0, 60), false},
        {R"({"result": "none", "crash": "Blue/a-1.so"})", false},
        {R"({"result": "none", "crash": {"file": "Blue/a-1.so"}})", false},
        {R"({"result": "none", "hang": {"file": 3, "report": "r"}})", false},
        {"[1, 2]", false},
    };
    for (const Case& c : cases) {
        const auto fault = FindBotFault(c.text);
        ASSERT_EQ(fault.has_value(), c.found) << c.text;
        if (!fault) continue;
        EXPECT_EQ(fault->hang, c.hang) << c.text;
        EXPECT_EQ(fault->side, c.side) << c.text;
        EXPECT_EQ(fault->report, c.report) << c.text;
    }
}

// Whatever the host left (a result, a bot's fault, nothing) and however it ended, the
// outcome is what the host itself wrote or a failure, never a result it did not reach.
TEST(MatchFiles, HostRunToOutcome) {
    const int exited0 = 0, exited1 = 1 << 8;  // waitpid statuses
    const std::string crash =
        FaultDocument("crash", "Blue/c-1.so", "bot c (Blue/c-1.so) crashed with SIGSEGV in BOT_TURN, cycle 4");
    const std::string hang =
        FaultDocument("hang", "Red/h-1.so", "bot h (Red/h-1.so) has not answered BOT_TURN for 5 s (cycle 1)");
    const std::string won = R"({"version": 1, "result": "blue", "cycles": 17, "bots": []})";
    const std::string stopped = R"({"version": 1, "result": "none", "cycles": 9, "bots": [], "error": null,
        "stopped": {"blueMs": 9, "redMs": 900, "calling": null}})";
    struct Case {
        const char* what;
        SHostRun run;
        EResult result;
        std::string failure;  // its start
        ESide culprit = ESide::None, forfeit = ESide::None;
        std::string forfeitReason = "";
    };
    const auto run = [](int status, std::string result, bool stopAsked = false, bool timedOut = false) {
        SHostRun r;
        r.status = status;
        r.result = std::move(result);
        r.stopAsked = stopAsked;
        r.timedOut = timedOut;
        return r;
    };
    SHostRun notStarted;
    notStarted.error = "cannot start Varnok: no such file";
    const Case cases[] = {
        {"a result", run(exited0, won), EResult::Blue, ""},
        {"a crash", run(SIGSEGV, crash), EResult::Failed, "bot c (Blue/c-1.so) crashed with SIGSEGV", ESide::Blue},
        {"a crash, the host ended otherwise", run(exited1, crash), EResult::Failed, "bot c (Blue/c-1.so) crashed",
         ESide::Blue},
        {"a result, then death", run(SIGSEGV, won), EResult::Failed, "host died of SIGSEGV"},
        {"death, nothing written", run(SIGKILL, ""), EResult::Failed, "host died of SIGKILL"},
        {"an exit, nothing written", run(exited1, ""), EResult::Failed, "no result (exit status 1)"},
        {"a damaged result", run(exited0, "{\"result\": \"bl"), EResult::Failed, "result file unreadable ("},
        {"not started", notStarted, EResult::Failed, "cannot start Varnok"},
        {"killed in a hang", run(SIGKILL, hang, true, true), EResult::Blue, "", ESide::None, ESide::Red,
         "bot h (Red/h-1.so) has not answered BOT_TURN for 5 s (cycle 1); the match ran out of time"},
        {"killed, nothing written", run(SIGKILL, "", true, true), EResult::Failed, "wall-clock limit of 60 s: killed"},
        {"killed after its result", run(SIGKILL, won, true, true), EResult::Failed, "wall-clock limit of 60 s: killed"},
        {"asked to stop, ended without a result", run(exited0, "", true), EResult::Failed, "wall-clock limit of 60 s"},
        {"asked to stop, a crash", run(SIGSEGV, crash, true), EResult::Failed, "wall-clock limit of 60 s", ESide::None},
        {"asked to stop, stopped", run(exited0, stopped, true), EResult::Blue, "", ESide::None, ESide::Red,
         "blue spent 9 ms in its bots' calls, red 900 ms"},
    };
    for (const Case& c : cases) {
        const SOutcome outcome = OutcomeOfHostRun(c.run, 60);
        EXPECT_EQ(outcome.result, c.result) << c.what;
        EXPECT_TRUE(outcome.failure.starts_with(c.failure)) << c.what << " -> " << outcome.failure;
        EXPECT_EQ(outcome.failure.empty(), c.failure.empty()) << c.what << " -> " << outcome.failure;
        EXPECT_EQ(outcome.culprit, c.culprit) << c.what;
        EXPECT_EQ(outcome.forfeit, c.forfeit) << c.what;
        EXPECT_TRUE(outcome.forfeitReason.starts_with(c.forfeitReason)) << c.what << " -> " << outcome.forfeitReason;
    }
}

TEST(MatchFiles, OutcomeRoundTripAndDamage) {
    SOutcome outcome;
    outcome.index = 7;
    outcome.result = EResult::Failed;
    outcome.failure = "bot \"x\" (Red/a-1.so) crashed, badly";
    outcome.culprit = ESide::Red;
    outcome.seconds = 1.5;
    std::string error;
    const auto back = ParseOutcome(OutcomeJson(outcome), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->index, 7);
    EXPECT_EQ(back->failure, outcome.failure);
    EXPECT_EQ(back->culprit, ESide::Red);
    SOutcome forfeit;
    forfeit.result = EResult::Red;
    forfeit.forfeit = ESide::Blue;
    forfeit.forfeitReason = "bot \x1b[2J (Blue/h-1.so) time limit";
    const auto forfeitBack = ParseOutcome(OutcomeJson(forfeit), error);
    ASSERT_TRUE(forfeitBack) << error;
    EXPECT_EQ(forfeitBack->forfeit, ESide::Blue);
    EXPECT_EQ(forfeitBack->forfeitReason, forfeit.forfeitReason);
    for (const char* damaged : {"", "{", R"({"index": 1})", R"({"index": 1, "result": "won", "culprit": "none",
        "cycles": 0, "seconds": 0, "failure": ""})", R"({"index": -1, "result": "tie", "culprit": "none",
        "cycles": 0, "seconds": 0, "failure": ""})", R"({"index": 1, "result": "blue", "culprit": "none",
        "cycles": 0, "seconds": 0, "failure": "", "forfeit": "blue"})", R"({"index": 1, "result": "tie", "culprit": "left",
        "cycles": 0, "seconds": 0, "failure": ""})"}) {
        EXPECT_FALSE(ParseOutcome(damaged, error)) << damaged;
        EXPECT_NE(error.find("not a match outcome"), std::string::npos);
    }
}

TEST(MatchFiles, CsvFieldsQuotedWhereNeeded) {
    EXPECT_EQ(CsvField("plain text"), "plain text");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    // Control bytes never reach the file: a bot's name may hold terminal escapes.
    EXPECT_EQ(CsvField("two\nlines"), "two\\x0alines");
    EXPECT_EQ(CsvField("bot \x1b]0;x\x07 (Blue/a.so)"), "bot \\x1b]0;x\\x07 (Blue/a.so)");
    EXPECT_EQ(CsvField("c1 \xc2\x9b" "2J, caf\xc3\xa9\x7f"), "\"c1 \\x9b2J, caf\xc3\xa9\\x7f\"");
}

// A crash counts as a loss for the side that caused it; one nobody caused, for nobody, and
// takes its pair with it: the statistics count whole pairs only, the score as the Elo.
TEST(MatchFiles, FailedMatchesInTheStandings) {
    SPlan plan;
    plan.mode = EMode::AB;
    plan.entrants = {{"a", "a.so", 1, ""}, {"b", "b.so", 1, ""}};
    plan.maps = {{"duel", "maps/duel.cfg", ""}};
    plan.rules = {{"default", "rules/default.cfg", ""}};
    plan.matches = {{0, 0, 0, 1, 0, 1}, {1, 0, 0, 1, 1, 0}, {2, 0, 0, 2, 0, 1}, {3, 0, 0, 2, 1, 0}};
    std::vector<std::optional<SOutcome>> outcomes(4);
    outcomes[0] = SOutcome{0, EResult::Blue, 10, 0.1, "", ESide::None, ESide::None, "", ""};              // a wins
    outcomes[1] = SOutcome{1, EResult::Failed, 0, 0.1, "crash", ESide::Blue, ESide::None, "", ""};       // b (blue) crashed: a wins
    outcomes[2] = SOutcome{2, EResult::Failed, 0, 0.1, "wall clock", ESide::None, ESide::None, "", ""};  // nobody's
    outcomes[3] = SOutcome{3, EResult::Tie, 300, 0.1, "", ESide::None, ESide::None, "", ""};
    const SReport report = Fold(plan, outcomes);
    EXPECT_EQ(report.played, 4);
    EXPECT_EQ(report.failed, 2);
    EXPECT_EQ(report.entrants[0].results.wins, 2);
    EXPECT_EQ(report.entrants[0].results.ties, 0);  // the tie's partner counts for nobody
    EXPECT_EQ(report.entrants[1].results.losses, 2);
    EXPECT_EQ(report.pairsPlayed, 1);
    EXPECT_EQ(report.entrants[1].failed, 2);
    // Only the first pair is complete for the SPRT: a won both.
    EXPECT_EQ(report.pairs.counts, (std::array<double, 5>{0, 0, 0, 0, 1}));
    const std::string csv = MatchesCsv(plan, outcomes, "/nonexistent");
    EXPECT_NE(csv.find("\n1,duel,default,1,b,a,failed,0,0.100,,crash,,,,b.so,a.so,,\n"), std::string::npos) << csv;

    // b hangs as blue in match 3: a's win on time, b's forfeit, among its losses. Its partner
    // is played this time, so the pair counts.
    outcomes[2] = SOutcome{2, EResult::Tie, 300, 0.1, "", ESide::None, ESide::None, "", ""};
    outcomes[3] = SOutcome{3, EResult::Red, 40, 0.1, "", ESide::None, ESide::Blue, "bot b (Blue/b-1.so) time limit", ""};
    const SReport forfeited = Fold(plan, outcomes);
    EXPECT_EQ(forfeited.entrants[0].results.wins, 3);
    EXPECT_EQ(forfeited.entrants[1].results.losses, 3);
    EXPECT_EQ(forfeited.entrants[1].forfeits, 1);
    EXPECT_EQ(forfeited.entrants[0].forfeits, 0);
    // The crash it caused and the loss on time are both among its failures; a has none.
    EXPECT_EQ(forfeited.entrants[1].failures.matches, 2);
    EXPECT_EQ(forfeited.entrants[0].failures.matches, 0);
    EXPECT_NE(MatchesCsv(plan, outcomes, "/nonexistent")
                  .find("\n3,duel,default,2,b,a,red,40,0.100,,,,,blue: bot b (Blue/b-1.so) time limit,b.so,a.so,,\n"),
              std::string::npos);
    EXPECT_NE(StandingsTable(plan, forfeited).find("b lost 1 on time"), std::string::npos);
}

}  // namespace
}  // namespace VK::Tournament

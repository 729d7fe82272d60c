// The plain functions under the ladder: the scheduler's choice, the qualification verdict,
// the settings file and the worker calls' wire format.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "Qualification.h"
#include "Scheduler.h"
#include "Settings.h"
#include "Wire.h"

namespace VK::Ladder {
namespace {

// Infinite width marks a version not yet rated; in the cases below it comes with rating 0.
constexpr double unrated = std::numeric_limits<double>::infinity();

TEST(LadderScheduler, PlacementFirstThenTheWidestInterval) {
    // Each candidate reads as {version, rating, interval width, pairs}. In the first case versions
    // 2 and 3 are both unrated, and 3 wins with 0 pairs against 1.
    struct SCase {
        const char* what;
        std::vector<SCandidate> candidates;
        int64_t focus;
    } cases[] = {
        {"the newest in placement, fewest pairs",
         {{1, 50, 100, 9}, {2, 0, unrated, 1}, {3, 0, unrated, 0}, {4, -20, 120, 12}},
         3},
        {"among equals in placement, the older version", {{7, 0, unrated, 0}, {5, 0, unrated, 0}, {9, 10, 50, 20}}, 5},
        {"placed: the widest interval", {{1, 0, 80, 9}, {2, 10, 200, 9}, {3, 5, 150, 6}}, 2},
        {"placed, equal widths: the fewest pairs", {{1, 0, 80, 9}, {2, 10, 80, 6}, {3, 5, 80, 7}}, 2},
    };
    for (const SCase& c : cases) {
        const auto focus = ChooseFocus(c.candidates, 5);
        ASSERT_TRUE(focus) << c.what;
        // ChooseFocus returns an index into candidates, so it is mapped to its version before
        // comparing.
        EXPECT_EQ(c.candidates[*focus].version, c.focus) << c.what;
    }
    // A lone candidate has no one to pair with, and an empty list yields no focus either.
    EXPECT_FALSE(ChooseFocus({{1, 0, 1, 1}}, 5)) << "one version cannot pair";
    EXPECT_FALSE(ChooseFocus({}, 5));
}

TEST(LadderScheduler, OpponentsNearInRatingAndRarelyMet) {
    // Ratings 0, 10, 20, 30, 500, 900: from version 1 the three nearest are 2, 3 and 4.
    const std::vector<SCandidate> candidates = {{1, 0, 50, 9},  {2, 10, 50, 9},  {3, 20, 50, 9},
                                                {4, 30, 50, 9}, {5, 500, 50, 9}, {6, 900, 50, 9}};
    // A fixed seed makes the 200 draws repeat exactly from run to run.
    std::mt19937_64 random(7);
    std::set<int64_t> drawn;
    // Index 0 is version 1, the focus. Over 200 draws each allowed opponent is expected to appear,
    // so the set must equal exactly the three nearest.
    for (int i = 0; i < 200; ++i) drawn.insert(candidates[ChooseOpponent(candidates, 0, {}, random)].version);
    EXPECT_EQ(drawn, (std::set<int64_t>{2, 3, 4}));
    // Met often, 2 and 3 give way to the far ones.
    drawn.clear();
    for (int i = 0; i < 200; ++i)
        drawn.insert(candidates[ChooseOpponent(candidates, 0, {{2, 40}, {3, 40}}, random)].version);
    EXPECT_EQ(drawn, (std::set<int64_t>{4, 5, 6}));
}

TEST(LadderQualification, VerdictsInTheHostsWords) {
    using Tournament::EResult;
    using Tournament::ESide;
    // A forfeit reason is set only for forfeits; its "time limit" text is what the "hung" case
    // looks for in the verdict.
    auto outcome = [](EResult result, ESide forfeit = ESide::None, const std::string& failure = "") {
        Tournament::SOutcome o;
        o.result = result;
        o.forfeit = forfeit;
        o.failure = failure;
        if (forfeit != ESide::None) o.forfeitReason = "bot x (Blue/x-1.so) time limit";
        return o;
    };
    // Blue loaded, stayed alive and had no failed calls, while red was killed: the result a
    // qualifying win shows.
    const std::string alive = R"({"bots": [{"file": "./Blue/x-1.so", "exit": "alive", "cycles": 9, "failures": 0},
                                           {"file": "./Red/starter-1.so", "exit": "killed", "cycles": 9, "failures": 0}]})";
    struct SCase {
        const char* what;
        Tournament::SOutcome outcome;
        std::string result, errors;
        bool qualified;
        std::string reasonHas;
    } cases[] = {
        {"won", outcome(EResult::Blue), alive, "", true, ""},
        {"lost but played", outcome(EResult::Red),
         R"({"bots": [{"file": "./Blue/x-1.so", "exit": "killed", "cycles": 3}]})", "", true, ""},
        {"crashed", outcome(EResult::Red),
         R"({"bots": [{"file": "./Blue/x-1.so", "exit": "failed", "reason": "SIGSEGV", "cycles": 1}]})", "", false,
         "SIGSEGV"},
        {"hung", outcome(EResult::Red, ESide::Blue), R"({"bots": []})", "", false, "time limit"},
        {"hung, seen in the result", outcome(EResult::Red),
         R"({"bots": [{"file": "./Blue/x-1.so", "exit": "failed", "reason": "time limit", "cycles": 1}]})", "", false,
         "time limit"},
        {"no valid join answer", outcome(EResult::Red),
         R"({"bots": [{"file": "./Blue/x-1.so", "exit": "rejected", "cycles": 0}]})", "", false, "BOT_JOIN"},
        {"every call failed", outcome(EResult::Red),
         R"({"bots": [{"file": "./Blue/x-1.so", "exit": "alive", "cycles": 5, "failures": 5}]})", "", false,
         "valid answer"},
        {"did not load", outcome(EResult::Failed, ESide::None, "setup failed: Could not detect enough bots"),
         R"({"bots": []})", "Blue/x-1.so: not a bot library (invalid ELF header)\nother line\n", false,
         "invalid ELF header"},
        {"no result at all", outcome(EResult::Failed, ESide::None, "host died of SIGKILL"), "", "", false,
         "did not load"},
        {"a result that is no JSON", outcome(EResult::Blue), "{", "", false, "did not load"},
    };
    // The reason is checked to contain `reasonHas`; the empty `reasonHas` of the qualifying cases
    // is found in any reason.
    for (const SCase& c : cases) {
        const SVerdict verdict = QualificationVerdict(c.outcome, c.result, c.errors);
        EXPECT_EQ(verdict.qualified, c.qualified) << c.what << ": " << verdict.reason;
        EXPECT_NE(verdict.reason.find(c.reasonHas), std::string::npos) << c.what << ": " << verdict.reason;
    }
}

TEST(LadderSettings, DefaultsRoundTripAndBadLinesAreNamed) {
    std::string error;
    // Defaults written as settings text and parsed again must come back; the maps are compared.
    const auto defaults = ParseSettings(SettingsText(SSettings{}), error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->maps, SSettings{}.maps);
    // Comment and blank lines are skipped, and Maps takes a comma-separated list.
    const auto custom = ParseSettings("Maps gen:16x12,duel\nCycleLimit 300\n# a comment\n\nTeamSize 2\n", error);
    ASSERT_TRUE(custom) << error;
    EXPECT_EQ(custom->maps, (std::vector<std::string>{"gen:16x12", "duel"}));
    EXPECT_EQ(custom->cycleLimit, 300);
    EXPECT_EQ(custom->teamSize, 2);
    for (const char* bad :
         {"Maps ../x", "Maps gen:3x3", "CycleLimit -1", "CycleLimit 12a", "Rules a/b", "Nonsense 1", "TeamSize 65"}) {
        EXPECT_FALSE(ParseSettings(std::string("CycleLimit 10\n") + bad + "\n", error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << bad << ": " << error;
    }
}

TEST(LadderWire, Base64RoundTripsEveryByteAndRefusesJunk) {
    std::string bytes;
    // All 256 byte values, in order.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // Lengths 0 to 4 cover every remainder of a division by three plus one full group; 255 and 256
    // reach every byte value.
    for (size_t length : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
        const std::string part = bytes.substr(0, length);
        // value_or("?") turns a refused decode into a mismatch instead of an empty string.
        EXPECT_EQ(Base64Decode(Base64Encode(part)).value_or("?"), part) << length;
    }
    for (const char* junk : {"a", "ab=c", "a===", "@@@@", "YQ==YQ=="}) EXPECT_FALSE(Base64Decode(junk)) << junk;
}

TEST(LadderWire, SubmissionsRoundTripAndMalformedOnesAreRefused) {
    SSubmission s;
    s.outcome.result = Tournament::EResult::Red;
    s.outcome.forfeit = Tournament::ESide::Blue;
    s.outcome.forfeitReason = "slow";
    s.outcome.fingerprint = "0123456789abcdef";
    // The explicit length of 9 keeps the embedded zero byte that a C string would cut off.
    s.replay = std::string("\0\1\2replay", 9);
    // Log bytes that are not UTF-8 must come back byte for byte.
    s.blueLog = "cycle 1: \xff\xfe not UTF-8\n";
    std::string lease, error;
    const auto back = ParseSubmission(SubmissionJson("L1", s), lease, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(lease, "L1");
    EXPECT_EQ(back->replay, s.replay);
    EXPECT_EQ(back->blueLog, s.blueLog);
    EXPECT_EQ(back->outcome.forfeit, Tournament::ESide::Blue);
    // Refused: empty text, an array, a numeric lease, an empty outcome, an outcome with a blue
    // result and a blue forfeit, and a tie whose replay is "%%%".
    for (const char* bad :
         {"", "[]", "{\"lease\": 1}", "{\"lease\": \"x\", \"outcome\": {}}",
          R"({"lease": "x", "outcome": {"index": 0, "result": "blue", "culprit": "none", "forfeit": "blue",
                                "cycles": 1, "seconds": 1, "failure": ""}})",
          R"({"lease": "x", "outcome": {"index": 0, "result": "tie", "culprit": "none", "cycles": 1,
                                "seconds": 1, "failure": ""}, "replay": "%%%"})"})
        EXPECT_FALSE(ParseSubmission(bad, lease, error)) << bad;
}

}  // namespace
}  // namespace VK::Ladder

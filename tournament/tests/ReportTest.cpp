// What the standings and summary.json make of outcomes: pairs that repeat an earlier pair
// move for move count once everywhere, ratings put round-robin entrants on one scale, and
// the A/B test's numbers are written unrounded.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Report.h"

namespace VK::Tournament {
namespace {

// Entrants a, b, c; maps duel and a second one; seeds 1..seeds; pairs laid out as the
// planner does (seed, map, then entrant pairs).
SPlan MakeTestPlan(EMode mode, size_t entrants, uint32_t seeds) {
    SPlan plan;
    plan.mode = mode;
    for (size_t i = 0; i < entrants; ++i) plan.entrants.push_back({std::string(1, char('a' + i)), "x.so", 1, ""});
    plan.maps = {{"duel", "maps/duel.cfg", ""}, {"gen-9x9-1", "maps/gen-9x9-1.cfg", "gen-9x9"}};
    plan.rules = {{"default", "rules/default.cfg", ""}};
    for (uint32_t seed = 1; seed <= seeds; ++seed)
        for (size_t map = 0; map < 2; ++map)
            for (size_t a = 0; a < entrants; ++a)
                for (size_t b = a + 1; b < entrants; ++b) {
                    const int64_t next = static_cast<int64_t>(plan.matches.size());
                    plan.matches.push_back({next, map, 0, seed, a, b});
                    plan.matches.push_back({next + 1, map, 0, seed, b, a});
                }
    return plan;
}

SOutcome Played(int64_t index, EResult result, std::string fingerprint) {
    SOutcome outcome;
    outcome.index = index;
    outcome.result = result;
    outcome.fingerprint = std::move(fingerprint);
    return outcome;
}

// Deterministic bots: every seed plays the duel the same way (blue wins both matches), so
// 20 seeds give one distinct pair there; on the other map each seed's pair differs, and a
// wins it outright.
TEST(Report, RepeatedPairsCountOnceAndAcceptNothing) {
    const SPlan plan = MakeTestPlan(EMode::AB, 2, 20);
    std::vector<std::optional<SOutcome>> outcomes(plan.matches.size());
    for (const SMatchSpec& m : plan.matches) {
        const bool duel = m.map == 0;
        char fingerprint[17];
        std::snprintf(fingerprint, sizeof fingerprint, "%016llx", duel ? 0xd0e1ULL + (m.index & 1) : 0x1000ULL + m.index);
        outcomes[static_cast<size_t>(m.index)] =
            Played(m.index, duel ? EResult::Blue : (m.blue == 0 ? EResult::Blue : EResult::Red), fingerprint);
    }
    const SReport report = Fold(plan, outcomes);
    EXPECT_EQ(report.played, 80);
    EXPECT_EQ(report.pairsPlayed, 40);
    EXPECT_EQ(report.pairsDistinct, 21);
    EXPECT_EQ(report.pairs.counts, (std::array<double, 5>{0, 0, 1, 0, 20}));
    EXPECT_EQ(report.entrants[0].results.wins, 41);  // the score is of the same pairs as the Elo
    EXPECT_EQ(report.entrants[0].results.losses, 1);
    ASSERT_EQ(report.course.size(), 21u);
    EXPECT_EQ(report.course.back(), report.sprt->llr);
    EXPECT_EQ(report.sprt->decision, ESprtDecision::None);

    const auto summary = nlohmann::json::parse(SummaryJson(plan, report));
    EXPECT_EQ(summary["pairs_played"], 40);
    EXPECT_EQ(summary["pairs_distinct"], 21);
    EXPECT_EQ(summary["sprt"]["llr"].get<double>(), report.sprt->llr);  // unrounded
    EXPECT_EQ(summary["sprt"]["llr_normal"].get<double>(), report.sprt->llrNormal);
    EXPECT_EQ(summary["sprt"]["pentanomial"], nlohmann::json::parse("[0, 0, 1, 0, 20]"));
    EXPECT_EQ(summary["sprt"]["course"].size(), 21u);
    EXPECT_EQ(summary["entrants"][1]["file"], "entrants/b.so");
    EXPECT_LT(summary["entrants"][1]["elo_high"].get<double>(), 0);  // a one-sided result keeps its sign
    EXPECT_EQ(summary["maps"][1]["map"], "gen-9x9");
    ASSERT_EQ(summary["pairings"].size(), 1u);
    EXPECT_GT(summary["pairings"][0]["los"].get<double>(), 0.99);

    const std::string table = StandingsTable(plan, report);
    EXPECT_NE(table.find("19 of 40 pairs repeated an earlier pair move for move"), std::string::npos) << table;
    EXPECT_NE(table.find("--maps gen:"), std::string::npos);
    EXPECT_NE(table.find("21 distinct pairs"), std::string::npos) << table;
    EXPECT_NE(table.find("(repeated pairs counted once)"), std::string::npos) << table;

    // matches.csv names the earlier match each repeated one plays again.
    const std::string csv = MatchesCsv(plan, outcomes, "/nonexistent");
    EXPECT_NE(csv.find("\n4,duel,default,2,a,b,blue,0,0.000,,,000000000000d0e1,0,\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n5,duel,default,2,b,a,blue,0,0.000,,,000000000000d0e2,1,\n"), std::string::npos) << csv;
}

// A round robin where b beat c but both scored the same against the field: the ratings
// tell them apart, the standings follow the ratings and show who beat whom.
TEST(Report, RoundRobinRatingsAndHeadToHead) {
    const SPlan plan = MakeTestPlan(EMode::RoundRobin, 3, 4);
    std::vector<std::optional<SOutcome>> outcomes(plan.matches.size());
    for (const SMatchSpec& m : plan.matches) {
        // a beats everyone; b beats c.
        const size_t winner = std::min(m.blue, m.red);
        outcomes[static_cast<size_t>(m.index)] =
            Played(m.index, winner == m.blue ? EResult::Blue : EResult::Red, "");  // no fingerprints: all distinct
    }
    const SReport report = Fold(plan, outcomes);
    EXPECT_EQ(report.pairsDistinct, 24);
    ASSERT_EQ(report.pairings.size(), 3u);
    EXPECT_EQ(report.pairings[2].a, 1u);  // b against c
    EXPECT_EQ(report.pairings[2].results.wins, 16);
    EXPECT_EQ(report.pairings[2].pairs.counts[4], 8);
    EXPECT_GT(report.entrants[0].rating.rating, report.entrants[1].rating.rating);
    EXPECT_GT(report.entrants[1].rating.rating, report.entrants[2].rating.rating);
    for (const SStanding& s : report.entrants) EXPECT_TRUE(std::isfinite(s.rating.low) && std::isfinite(s.rating.high));

    const auto summary = nlohmann::json::parse(SummaryJson(plan, report));
    for (const char* key : {"rating", "rating_low", "rating_high"}) EXPECT_TRUE(summary["entrants"][2][key].is_number()) << key;
    for (const char* key : {"a", "b", "wins", "ties", "losses", "pentanomial", "elo", "elo_low", "elo_high", "los"})
        EXPECT_TRUE(summary["pairings"][0].contains(key)) << key;
    EXPECT_FALSE(summary.contains("sprt"));

    const std::string table = StandingsTable(plan, report);
    EXPECT_LT(table.find("\na "), table.find("\nb "));
    EXPECT_LT(table.find("\nb "), table.find("\nc "));
    EXPECT_NE(table.find("head to head"), std::string::npos);
    EXPECT_NE(table.find("16-0-0"), std::string::npos) << table;
    EXPECT_EQ(table.find("repeated"), std::string::npos);
}

// A fingerprint is only trusted in the host's form: anything else in an outcome file counts
// as no fingerprint, so a forged one cannot merge distinct matches into one.
TEST(Report, ForeignFingerprintsAreIgnored) {
    std::string error;
    for (const char* text : {R"("fingerprint": "0123456789abcdef")", R"("fingerprint": "x")",
                             R"("fingerprint": "0123456789ABCDEF")", R"("fingerprint": "0123456789abcdef0")"}) {
        const auto outcome = ParseOutcome(std::string(R"({"index": 0, "result": "blue", "culprit": "none", "cycles": 1,
            "seconds": 0, "failure": "", )") + text + "}", error);
        ASSERT_TRUE(outcome) << error;
        EXPECT_EQ(outcome->fingerprint.empty(), std::string(text).find("0123456789abcdef\"") == std::string::npos) << text;
    }
}

}  // namespace
}  // namespace VK::Tournament

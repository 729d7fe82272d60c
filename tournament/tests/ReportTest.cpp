// What the standings and summary.json make of outcomes: pairs that repeat an earlier pair
// move for move count once where their map and sides never gave another match and in full
// elsewhere, ratings put round-robin entrants on one scale free of the side, and the A/B
// test's numbers are written unrounded, with what an undecided test already shows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <sstream>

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
    EXPECT_EQ(summary["pairs_repeated"], 19);
    EXPECT_EQ(summary["maps"][0]["repeats"], "once");
    EXPECT_EQ(summary["maps"][0]["pairs_counted"], 1);
    EXPECT_EQ(summary["maps"][1]["repeats"], "none");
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
    EXPECT_NE(table.find("19 of 40 pairs repeated an earlier pair move for move on a map and sides that never"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("--maps gen:"), std::string::npos);
    EXPECT_NE(table.find("21 counted pairs"), std::string::npos) << table;
    EXPECT_NE(table.find("(repeated pairs counted once)"), std::string::npos) << table;

    // matches.csv names the earlier match each repeated one plays again.
    const std::string csv = MatchesCsv(plan, outcomes, "/nonexistent");
    EXPECT_NE(csv.find("\n4,duel,default,2,a,b,blue,0,0.000,,,000000000000d0e1,0,,x.so,x.so,,\n"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\n5,duel,default,2,b,a,blue,0,0.000,,,000000000000d0e2,1,,x.so,x.so,,\n"), std::string::npos)
        << csv;
}

// Which rule applies where pairs repeat, by side assignment: a round robin of three on the
// named map (150 seeds), each pairing either deterministic (every pair the same two
// matches, blue winning both) or a bot that idles now and then (4 of 150 pairs differ
// and are lost outright, the common pair is split).
TEST(Report, RepeatsCountOnceOnlyWhereNothingElseHappened) {
    enum EKind { Deterministic, RarelyDifferent, NoFingerprintOnce };
    const struct {
        const char* what;
        std::array<EKind, 3> kinds;  // pairings ab, ac, bc
        std::array<int, 3> counted;
        const char* rule;
        int repeatedColumn;  // matches.csv lines naming an earlier match
    } cases[] = {
        {"all deterministic", {Deterministic, Deterministic, Deterministic}, {1, 1, 1}, "once", 6 * 149},
        {"one pairing rarely different",
         {RarelyDifferent, Deterministic, Deterministic},
         {150, 1, 1},
         "mixed",
         4 * 149},
        {"all rarely different", {RarelyDifferent, RarelyDifferent, RarelyDifferent}, {150, 150, 150}, "all", 0},
        {"one pair without a fingerprint",
         {NoFingerprintOnce, Deterministic, Deterministic},
         {150, 1, 1},
         "mixed",
         4 * 149},
    };
    const SPlan plan = MakeTestPlan(EMode::RoundRobin, 3, 150);
    for (const auto& c : cases) {
        std::vector<std::optional<SOutcome>> outcomes(plan.matches.size());
        for (const SMatchSpec& m : plan.matches) {
            if (m.map != 0) continue;  // the named map only
            const size_t low = std::min(m.blue, m.red), high = std::max(m.blue, m.red);
            const size_t pairing = low == 0 ? high - 1 : 2;
            const bool rare = c.kinds[pairing] == RarelyDifferent && m.seed % 37 == 0;
            const bool unknown = c.kinds[pairing] == NoFingerprintOnce && m.seed == 75;
            char fingerprint[17];
            std::snprintf(
                fingerprint, sizeof fingerprint, "%016llx",
                rare ? 0x5000ULL + static_cast<unsigned long long>(m.index) : 0xd0ULL + 2 * pairing + (m.index & 1));
            // Common pair: blue wins both (split); a rare one: the lower entrant loses both.
            const EResult result = !rare ? EResult::Blue : (m.blue == low ? EResult::Red : EResult::Blue);
            outcomes[static_cast<size_t>(m.index)] = Played(m.index, result, unknown ? "" : fingerprint);
        }
        const SReport report = Fold(plan, outcomes);
        EXPECT_EQ(report.pairsPlayed, 450) << c.what;
        ASSERT_EQ(report.pairings.size(), 3u);
        for (size_t p = 0; p < 3; ++p) EXPECT_EQ(report.pairings[p].pairs.Pairs(), c.counted[p]) << c.what << " " << p;
        const auto summary = nlohmann::json::parse(SummaryJson(plan, report));
        EXPECT_EQ(summary["maps"][0]["repeats"], c.rule) << c.what;
        EXPECT_EQ(summary["maps"][0]["pairs_played"], 450) << c.what;
        EXPECT_EQ(summary["pairs_distinct"], c.counted[0] + c.counted[1] + c.counted[2]) << c.what;
        int named = 0;  // matches.csv lines whose `repeats` (13th column) names an earlier match
        std::istringstream csv(MatchesCsv(plan, outcomes, "/nonexistent"));
        for (std::string line; std::getline(csv, line);) {
            std::istringstream fields(line);
            std::string field;
            for (int column = 0; column < 13; ++column) std::getline(fields, field, ',');
            named += !field.empty() && field != "repeats";
        }
        EXPECT_EQ(named, c.repeatedColumn) << c.what;
        const std::string table = StandingsTable(plan, report);
        const bool kept = table.find(
                              "pairs repeated an earlier pair move for move where other pairs with the same "
                              "map and sides differ (duel): every pair counts there") != std::string::npos;
        EXPECT_EQ(kept, std::string(c.rule) != "once") << table;
    }
    // The rare pairs weigh as often as they happen: 4 of 150 lost outright, not 4 of 5.
    std::vector<std::optional<SOutcome>> outcomes(plan.matches.size());
    for (const SMatchSpec& m : plan.matches) {
        if (m.map != 0 || std::max(m.blue, m.red) != 1) continue;
        const bool rare = m.seed % 37 == 0;
        char fingerprint[17];
        std::snprintf(fingerprint, sizeof fingerprint, "%016llx",
                      rare ? 0x5000ULL + static_cast<unsigned long long>(m.index) : 0xd0ULL + (m.index & 1));
        outcomes[static_cast<size_t>(m.index)] =
            Played(m.index, !rare ? EResult::Blue : (m.blue == 0 ? EResult::Red : EResult::Blue), fingerprint);
    }
    const SReport report = Fold(plan, outcomes);
    EXPECT_EQ(report.pairings[0].pairs.counts, (std::array<double, 5>{4, 0, 146, 0, 0}));
    EXPECT_GT(report.pairings[0].elo.high, 0);  // a's small deficit is not significant
}

// Blue 300 Elo stronger than red, side-free strengths +100, 0, -100, 200 pairs per pairing
// drawn from the model (fixed seed): the ratings, the pairwise Elo and the side advantage
// in summary.json hold the truth within their intervals, and the standings say so.
TEST(Report, RatingsFreeOfTheSide) {
    const std::vector<double> truth = {100, 0, -100};
    const SPlan plan = MakeTestPlan(EMode::RoundRobin, 3, 200);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<std::optional<SOutcome>> outcomes(plan.matches.size());
    for (const SMatchSpec& m : plan.matches) {
        if (m.map != 1) continue;  // generated maps: every pair its own
        const bool blueWins = uniform(random) < ScoreFromElo(truth[m.blue] + 300 - truth[m.red]);
        char fingerprint[17];
        std::snprintf(fingerprint, sizeof fingerprint, "%016llx", 0x1000ULL + static_cast<unsigned long long>(m.index));
        outcomes[static_cast<size_t>(m.index)] = Played(m.index, blueWins ? EResult::Blue : EResult::Red, fingerprint);
    }
    const SReport report = Fold(plan, outcomes);
    const auto summary = nlohmann::json::parse(SummaryJson(plan, report));
    const auto holds = [](const nlohmann::json& at, const char* key, double value) {
        const std::string k = key;
        return at[k + "_low"].get<double>() <= value && value <= at[k + "_high"].get<double>();
    };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(holds(summary["entrants"][i], "rating", truth[i])) << summary["entrants"][i];
    EXPECT_TRUE(holds(summary, "side_advantage", 300)) << summary["side_advantage"];
    EXPECT_GT(summary["side_advantage_low"].get<double>(), 150);
    for (const auto& pairing : summary["pairings"]) {
        const size_t a = pairing["a"].get<std::string>()[0] - 'a', b = pairing["b"].get<std::string>()[0] - 'a';
        EXPECT_TRUE(holds(pairing, "elo", truth[a] - truth[b])) << pairing;
        EXPECT_TRUE(holds(pairing, "side_advantage", 300)) << pairing;
    }
    const std::string table = StandingsTable(plan, report);
    EXPECT_NE(table.find("side: blue plays +"), std::string::npos) << table;
    EXPECT_NE(table.find("the ratings above are free of it"), std::string::npos) << table;
}

// An A/B rout that elo1 = 10 cannot settle yet (86 pairs won outright, 15 split), and a
// close run: the verdict says what the interval already shows and which elo1 decides now.
TEST(Report, UndecidedVerdictSaysWhatTheDataShow) {
    const struct {
        const char* what;
        int won, split;
        const char* interval;
        bool h1Reach;
    } cases[] = {
        {"rout", 86, 15, "already excludes 0", true},
        {"close", 3, 40, "still includes 0", false},
    };
    for (const auto& c : cases) {
        const SPlan plan = MakeTestPlan(EMode::AB, 2, static_cast<uint32_t>(c.won + c.split));
        std::vector<std::optional<SOutcome>> outcomes(plan.matches.size());
        for (const SMatchSpec& m : plan.matches) {
            if (m.map != 1) continue;
            const bool won = static_cast<int>(m.seed) <= c.won;
            char fingerprint[17];
            std::snprintf(fingerprint, sizeof fingerprint, "%016llx",
                          0x1000ULL + static_cast<unsigned long long>(m.index));
            const EResult result = won ? (m.blue == 0 ? EResult::Blue : EResult::Red) : EResult::Blue;
            outcomes[static_cast<size_t>(m.index)] = Played(m.index, result, fingerprint);
        }
        const SReport report = Fold(plan, outcomes);
        ASSERT_EQ(report.sprt->decision, ESprtDecision::None) << c.what;
        const std::string table = StandingsTable(plan, report);
        EXPECT_NE(table.find("no decision\n  not decided at elo1 10: a's Elo interval ["), std::string::npos) << table;
        EXPECT_NE(table.find(c.interval), std::string::npos) << table;
        EXPECT_EQ(table.find("would accept H1 now with elo1 from +") != std::string::npos, c.h1Reach) << table;
        const auto summary = nlohmann::json::parse(SummaryJson(plan, report));
        const auto& sprt = summary["sprt"];
        EXPECT_EQ(sprt["elo1_accepting_h1"].is_array(), c.h1Reach) << c.what;
        EXPECT_TRUE(sprt["elo1_accepting_h0_from"].is_number()) << c.what;
        // The SPRT's scale, the Elo of the mean score, beside the side-free estimate.
        EXPECT_LE(sprt["score_elo"].get<double>(), summary["entrants"][0]["elo"].get<double>()) << c.what;
        if (c.h1Reach) {
            const double from = sprt["elo1_accepting_h1"][0].get<double>();
            EXPECT_GT(from, 10);
            EXPECT_EQ(Sprt(report.pairs, {0, from + 0.5, 0.05, 0.05}).decision, ESprtDecision::H1);
        }
    }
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

// Four entrants where a beats everyone, d loses to everyone and b and c split every pair:
// b and c cannot be told apart and share places 2-3, in the standings, summary.json and
// standings.csv, whose lines follow the standings' order.
TEST(Report, PlacesAreSharedWhereIntervalsOverlap) {
    const SPlan plan = MakeTestPlan(EMode::RoundRobin, 4, 10);
    std::vector<std::optional<SOutcome>> outcomes(plan.matches.size());
    for (const SMatchSpec& m : plan.matches) {
        const bool split = std::min(m.blue, m.red) == 1 && std::max(m.blue, m.red) == 2;
        const size_t winner = split ? m.blue : std::min(m.blue, m.red);
        // Now and then the weaker one wins, so that no rating runs off to infinity.
        const bool upset = !split && m.index % 7 == 3;
        outcomes[static_cast<size_t>(m.index)] =
            Played(m.index, (winner == m.blue) != upset ? EResult::Blue : EResult::Red, "");
    }
    const SReport report = Fold(plan, outcomes);
    // b and c in either order: their ratings are the same but for rounding.
    ASSERT_EQ(report.order.size(), 4u);
    EXPECT_EQ(report.order[0], 0u);
    EXPECT_EQ(report.order[3], 3u);
    const std::pair<int64_t, int64_t> places[] = {{1, 1}, {2, 3}, {2, 3}, {4, 4}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::make_pair(report.entrants[i].rankFrom, report.entrants[i].rankTo), places[i]) << i;

    const auto summary = nlohmann::json::parse(SummaryJson(plan, report));
    EXPECT_EQ(summary["entrants"][2]["rank"], nlohmann::json::array({2, 3}));
    const std::string table = StandingsTable(plan, report);
    const size_t b = table.find("\nb ");
    ASSERT_NE(b, std::string::npos) << table;
    EXPECT_EQ(table.substr(b, table.find('\n', b + 1) - b).find(" 2-3 ") != std::string::npos, true) << table;
    std::istringstream csv(StandingsCsv(plan, report));
    std::string line;
    std::getline(csv, line);
    EXPECT_TRUE(line.starts_with("place_from,place_to,name,source,rating,rating_low,rating_high,wins,ties,losses,"))
        << line;
    const char* placeText[] = {"1,1,", "2,3,", "2,3,", "4,4,"};
    for (size_t k = 0; k < 4; ++k) {
        std::getline(csv, line);
        EXPECT_TRUE(line.starts_with(placeText[k] + std::string(1, char('a' + report.order[k])) + ",x.so,")) << line;
    }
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

// What the ladder counts and rates, against the tournament's own report on the same
// matches; and a database of the previous schema brought up to date.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "Database.h"
#include "LadderFixture.h"
#include "Plan.h"
#include "Report.h"
#include "Schema.h"
#include "TempDir.h"

namespace VK::Ladder {
namespace {

using nlohmann::json;
using Testing::LadderFixture;
using Tournament::EResult;
using Tournament::ESide;
using Tournament::SOutcome;

// The tournament's report over the ladder's settled pairs, as one round robin: the
// active versions are the entrants (in the ladder's order), each pair two matches, each
// map (one per seed for a generated map) a map of the plan.
Tournament::SReport FoldAsATournament(LadderFixture& f, std::vector<int64_t>& versions) {
    std::lock_guard hold(f.Ladder().Lock());
    CDatabase& db = f.Ladder().Database();
    Tournament::SPlan plan;
    plan.mode = Tournament::EMode::RoundRobin;
    std::map<int64_t, size_t> entrant;
    CStatement active = db.Prepare("SELECT active FROM bots ORDER BY active");
    while (active.Step()) {
        entrant[active.Int(0)] = versions.size();
        versions.push_back(active.Int(0));
        plan.entrants.push_back({"v" + std::to_string(active.Int(0)), "", 1, ""});
    }
    plan.rules = {{"default", "rules/default.cfg", ""}};
    std::map<std::string, size_t> mapOf;
    std::vector<std::optional<SOutcome>> outcomes;
    CStatement pairs = db.Prepare("SELECT id, a, b, map, seed FROM pairs WHERE settled = 1 ORDER BY id");
    while (pairs.Step()) {
        const std::string place = pairs.Text(3) + (pairs.Text(3).starts_with("gen:") ? "#" + pairs.Text(4) : "");
        if (!mapOf.contains(place)) {
            mapOf[place] = plan.maps.size();
            plan.maps.push_back({place, "maps/x.cfg", ""});
        }
        const size_t a = entrant.at(pairs.Int(1)), b = entrant.at(pairs.Int(2));
        CStatement matches = db.Prepare("SELECT result, culprit, fingerprint FROM matches WHERE pair = ?1 ORDER BY id");
        matches.Bind(1, pairs.Int(0));
        for (int slot = 0; slot < 2 && matches.Step(); ++slot) {
            const int64_t index = static_cast<int64_t>(plan.matches.size());
            plan.matches.push_back({index, mapOf[place], 0, static_cast<uint32_t>(pairs.Int(4)), slot == 0 ? a : b,
                                    slot == 0 ? b : a});
            SOutcome outcome;
            outcome.index = index;
            const std::string result = matches.Text(0);
            outcome.result = result == "blue" ? EResult::Blue
                             : result == "red" ? EResult::Red
                             : result == "tie" ? EResult::Tie
                                               : EResult::Failed;
            outcome.culprit = matches.Text(1) == "blue" ? ESide::Blue
                              : matches.Text(1) == "red" ? ESide::Red
                                                         : ESide::None;
            outcome.fingerprint = matches.IsNull(2) ? "" : matches.Text(2);
            outcomes.push_back(outcome);
        }
    }
    return Tournament::Fold(plan, outcomes);
}

// Three bots on a named map and generated ones, pairs handed in out of order. On the
// named map one side assignment plays the same pair every time (counted once), one varies
// from the start (every pair counts), and one repeats twice before it varies (its repeats
// count after all). The ladder's counted pairs, ratings, intervals and blue advantage are
// the tournament's.
TEST(LadderCounting, RatingsAndRepeatsAreTheTournamentsOnTheSameMatches) {
    SSettings settings = LadderFixture::Small();
    settings.maps = {"duel", "duel", "gen:16x12"};
    settings.placementPairs = 1;
    LadderFixture f(settings);
    const SPrincipal ada = f.User("ada"), w = f.Worker("w");
    f.AddActiveBot(ada, "one", 1);
    f.AddActiveBot(ada, "two", 2);
    f.AddActiveBot(ada, "three", 3);
    std::map<std::string, int> played;  // pairs so far per side assignment on duel
    // The fingerprint of a match, and its result as a function of it: equal fingerprints,
    // equal matches.
    auto fingerprintOf = [&](const SJob& job, int slot, const std::string& blueOfFirst) {
        if (job.mapName != "duel") return std::to_string(job.seed % 7) + std::to_string(slot) + job.blue.name;
        const std::string assignment = blueOfFirst + (slot == 0 ? job.red.name : job.blue.name);
        const int k = played[assignment];
        if (assignment == "onetwo" || assignment == "twoone") return "same" + std::to_string(slot);
        if (assignment.find("three") != std::string::npos && assignment.starts_with("one"))
            return "vary" + std::to_string(k) + std::to_string(slot);
        return (k < 2 ? std::string("late") : "late" + std::to_string(k)) + std::to_string(slot);
    };
    auto outcomeOf = [](const std::string& fingerprint) {
        switch (std::hash<std::string>{}(fingerprint) % 5) {
        case 0: return LadderFixture::Outcome("blue", fingerprint);
        case 1: return LadderFixture::Outcome("red", fingerprint);
        case 2: return LadderFixture::Outcome("tie", fingerprint);
        case 3: return LadderFixture::Outcome("failed", fingerprint, "red");
        default: return LadderFixture::Outcome("blue", fingerprint);
        }
    };
    for (int round = 0; round < 14; ++round) {
        // Two pairs at a time, their four matches handed in in a shuffled order.
        std::vector<SJob> jobs;
        for (int i = 0; i < 4; ++i) {
            const auto job = f.Ladder().Claim(w);
            ASSERT_TRUE(job);
            jobs.push_back(*job);
        }
        std::vector<SSubmission> submissions;
        for (size_t i = 0; i < 4; ++i) {
            const SJob& first = jobs[i - i % 2];
            submissions.push_back(outcomeOf(fingerprintOf(jobs[i], static_cast<int>(i % 2), first.blue.name)));
        }
        for (size_t i : {0, 2}) ++played[jobs[i].blue.name + jobs[i].red.name];
        for (size_t i : {3, 0, 2, 1})
            ASSERT_TRUE(f.Ladder().Submit(w, jobs[i].match, jobs[i].lease, submissions[i]).Ok());
    }
    ASSERT_TRUE(f.Ladder().RefreshRatings(true));

    std::vector<int64_t> versions;
    const Tournament::SReport report = FoldAsATournament(f, versions);
    EXPECT_EQ(f.Count("SELECT count(*) FROM pairs WHERE settled = 1"), 28);
    EXPECT_EQ(f.Count("SELECT count(*) FROM pairs WHERE counted = 1"), report.pairsDistinct);
    EXPECT_LT(report.pairsDistinct, report.pairsPlayed) << "the assignment that never varies counts once";
    EXPECT_EQ(f.Count("SELECT sum(pairs) FROM pair_results"), report.pairsDistinct);
    EXPECT_EQ(f.Count("SELECT sum(wins + ties + losses) FROM side_results"), 2 * report.pairsDistinct);
    {
        std::lock_guard hold(f.Ladder().Lock());
        CStatement rating = f.Ladder().Database().Prepare("SELECT rating, low, high FROM ratings WHERE version = ?1");
        for (size_t i = 0; i < versions.size(); ++i) {
            ASSERT_TRUE(rating.Bind(1, versions[i]).Step());
            EXPECT_NEAR(rating.Real(0), report.entrants[i].rating.rating, 1e-6) << i;
            EXPECT_NEAR(rating.Real(1), report.entrants[i].rating.low, 1e-6) << i;
            EXPECT_NEAR(rating.Real(2), report.entrants[i].rating.high, 1e-6) << i;
            rating.Reset();
        }
    }
    const json ladder = json::parse(*f.Ladder().LadderJson());
    ASSERT_TRUE(ladder["side"].is_object()) << ladder.dump();
    EXPECT_NEAR(ladder["side"]["rating"].get<double>(), report.side.rating, 0.006);
    EXPECT_NEAR(ladder["side"]["low"].get<double>(), report.side.low, 0.006);
    EXPECT_NEAR(ladder["side"]["high"].get<double>(), report.side.high, 0.006);
}

// A database as the previous schema left it: results by pair only, and a repeat left out
// wherever it had been seen before. Opened by this program it is migrated and counted
// again under today's rule, and nothing else changes.
TEST(LadderCounting, ADatabaseOfThePreviousSchemaIsMigratedAndCountedAgain) {
    TestSupport::TempDir dir("ladder-migrate");
    {
        CDatabase db(dir / "ladder.db");
        Migrate(db, 1);
        db.Execute(R"sql(
INSERT INTO users(id, name, created) VALUES (1, 'ada', 0);
INSERT INTO bots(id, name, owner, active, created) VALUES (1, 'one', 1, 1, 0), (2, 'two', 1, 2, 0);
INSERT INTO versions(id, bot, number, sha256, kind, size, status, pairs, created) VALUES
    (1, 1, 1, 'aa', 'so', 1, 'active', 4, 0), (2, 2, 1, 'bb', 'so', 1, 'active', 4, 0);
-- duel: one as blue first, twice alike, then otherwise; then two as blue first; then a pair
-- whose match failed blaming nobody.
INSERT INTO pairs(id, a, b, map, seed, rules, settled, counted, repeats, created) VALUES
    (1, 1, 2, 'duel', 5, 'default', 1, 1, NULL, 0), (2, 1, 2, 'duel', 6, 'default', 1, 0, 1, 0),
    (3, 1, 2, 'duel', 7, 'default', 1, 1, NULL, 0), (4, 2, 1, 'duel', 8, 'default', 1, 1, NULL, 0),
    (5, 2, 1, 'duel', 9, 'default', 1, 0, NULL, 0);
INSERT INTO pair_results(a, b, wins, ties, losses, pairs) VALUES (1, 2, 4, 1, 1, 3);
INSERT INTO pair_keys(key, pair) VALUES ('duel default 1 2 f1 f2', 1), ('duel default 1 2 g1 g2', 3),
    ('duel default 2 1 h1 h2', 4);
INSERT INTO meta(key, value) VALUES ('ratings', 'stale');
)sql");
        struct SMatch {
            int pair, blue, red;
            const char *result, *culprit, *fingerprint;
        } matches[] = {
            {1, 1, 2, "blue", "none", "f1"}, {1, 2, 1, "red", "none", "f2"},   {2, 1, 2, "blue", "none", "f1"},
            {2, 2, 1, "red", "none", "f2"},  {3, 1, 2, "tie", "none", "g1"},   {3, 2, 1, "blue", "none", "g2"},
            {4, 2, 1, "red", "none", "h1"},  {4, 1, 2, "failed", "red", "h2"}, {5, 2, 1, "failed", "none", "i1"},
            {5, 1, 2, "blue", "none", "i2"},
        };
        CStatement insert = db.Prepare(
            "INSERT INTO matches(kind, pair, blue, red, blue_name, blue_sha, blue_kind, red_name, red_sha, red_kind, "
            "map, seed, rules, cycle_limit, team_size, bot_time_limit, bot_memory_limit, match_timeout, status, "
            "result, culprit, fingerprint, created) VALUES ('rated', ?1, ?2, ?3, 'x', 'aa', 'so', 'y', 'bb', 'so', "
            "'duel', 5, 'default', 100, 1, 1000, 0, 60, 'settled', ?4, ?5, ?6, 0)");
        for (const SMatch& m : matches)
            insert.Bind(1, m.pair).Bind(2, m.blue).Bind(3, m.red).Bind(4, m.result).Bind(5, m.culprit).Bind(6,
                m.fingerprint).Run();
    }
    CDatabase db(dir / "ladder.db");
    Migrate(db);
    EXPECT_EQ(SchemaVersionOf(db), schemaVersion);
    auto number = [&](const std::string& sql) {
        CStatement statement = db.Prepare(sql);
        return statement.Step() ? statement.Real(0) : -1.0;
    };
    // Pair 2 repeated pair 1, but its side assignment also gave pair 3: every pair counts.
    CStatement counted = db.Prepare("SELECT group_concat(id, ' ') FROM (SELECT id FROM pairs WHERE counted = 1 ORDER BY id)");
    ASSERT_TRUE(counted.Step());
    EXPECT_EQ(counted.Text(0), "1 2 3 4");
    EXPECT_EQ(number("SELECT count(*) FROM pairs WHERE repeats IS NOT NULL"), 0);
    // By side, blue's points: 1 blue against 2 in pairs 1-3 (win, win, tie) and pair 4's
    // second match (red failed: blue wins); 2 blue in pairs 1-3's second matches (loss,
    // loss, win) and pair 4's first (loss).
    EXPECT_EQ(number("SELECT wins FROM side_results WHERE blue = 1 AND red = 2"), 3);
    EXPECT_EQ(number("SELECT ties FROM side_results WHERE blue = 1 AND red = 2"), 1);
    EXPECT_EQ(number("SELECT losses FROM side_results WHERE blue = 1 AND red = 2"), 0);
    EXPECT_EQ(number("SELECT wins FROM side_results WHERE blue = 2 AND red = 1"), 1);
    EXPECT_EQ(number("SELECT losses FROM side_results WHERE blue = 2 AND red = 1"), 3);
    EXPECT_EQ(number("SELECT pairs FROM pair_results WHERE a = 1 AND b = 2"), 4);
    EXPECT_EQ(number("SELECT wins FROM pair_results WHERE a = 1 AND b = 2"), 6);
    EXPECT_EQ(number("SELECT sum(pairs) FROM versions"), 8) << "pairs played are as they were";
    EXPECT_EQ(number("SELECT count(*) FROM meta WHERE key = 'ratings'"), 0) << "refitted at the next start";
    EXPECT_EQ(number("SELECT count(*) FROM sqlite_master WHERE name = 'pair_keys'"), 0);
}

}  // namespace
}  // namespace VK::Ladder

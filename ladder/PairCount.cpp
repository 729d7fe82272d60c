/*
 * Turns settled pairs into counted results. PairPoints reads a pair's first two matches by id and
 * scores them for version a. CountPair builds the pair's side-assignment key from its pairs row
 * and updates that key's repeat state in side_assignments. It then either marks the pair as a
 * repeat of the assignment's first pair, or adds its results to pair_results and side_results
 * through AddResults. When a key's repeat state flips so that pairs count, the repeats left out
 * earlier are added then. RecountPairs clears all of this and replays every settled pair in id
 * order, so the repeat state builds up in the same sequence.
 */
#include "PairCount.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "Outcome.h"
#include "RepeatRule.h"
#include "Report.h"
#include "Settings.h"

namespace VK::Ladder {

using Tournament::EResult;
using Tournament::ESide;
using Tournament::SOutcome;

namespace {

ESide SideNamed(const std::string& name) {
    return name == "blue" ? ESide::Blue : name == "red" ? ESide::Red : ESide::None;
}

// Anything other than blue, red or tie reads as Failed, including the empty string read for NULL.
EResult ResultNamed(const std::string& name) {
    return name == "blue"  ? EResult::Blue
           : name == "red" ? EResult::Red
           : name == "tie" ? EResult::Tie
                           : EResult::Failed;
}

struct SCounts {
    double wins = 0, ties = 0, losses = 0;
    // Points of exactly 1 are a win and exactly 0 a loss; any other value, such as 0.5, is a tie.
    void Add(double points) { (points == 1 ? wins : points == 0 ? losses : ties) += 1; }
};

// One pair's side-assignment key and the fingerprints of its first and second match.
struct SPairRow {
    int64_t a = 0, b = 0;
    std::string assignment;
    std::string fingerprints[2];
};

SPairRow PairRow(CDatabase& db, int64_t pair) {
    CStatement row = db.Prepare("SELECT a, b, map, seed, rules FROM pairs WHERE id = ?1");
    if (!row.Bind(1, pair).Step()) throw SDatabaseError("no pair " + std::to_string(pair));
    SPairRow p{row.Int(0), row.Int(1), {}, {}};
    // The tournament's side assignment: one map (a generated map is one per seed), one
    // rules, the same version blue in the first match.
    int32_t width = 0, height = 0;
    const std::string map = row.Text(2);
    // For a generated map the seed joins the place, so two seeds of one generated map are
    // different assignments; map M with seed 7 gives "M#7". A file map ignores the seed.
    const std::string place = ParseGeneratedMap(map, width, height) ? map + "#" + std::to_string(row.Int(3)) : map;
    // Key example: place "M#7", rules R, a = 3, b = 5 gives "M#7 R 3 5". Swapping a and b gives
    // another key, since who is blue first is part of the assignment.
    p.assignment = place + " " + row.Text(4) + " " + std::to_string(p.a) + " " + std::to_string(p.b);
    CStatement matches = db.Prepare("SELECT fingerprint FROM matches WHERE pair = ?1 ORDER BY id LIMIT 2");
    matches.Bind(1, pair);
    // Slot 0 is the first match by id (a as blue) and slot 1 the second; a NULL fingerprint or a
    // missing match leaves its slot empty.
    for (int slot = 0; slot < 2 && matches.Step(); ++slot) p.fingerprints[slot] = matches.IsNull(0) ? "" : matches.Text(0);
    return p;
}

// Adds a counted pair: its first match has a as blue, its second b.
void AddResults(CDatabase& db, int64_t a, int64_t b, std::pair<double, double> points) {
    // pair_results keeps each couple of versions once, under the lower id as a, and counts wins,
    // ties and losses from the lower version's side.
    const int64_t low = std::min(a, b), high = std::max(a, b);
    SCounts pairCounts;
    // Example: a = 5, b = 3, points (1, 0.5). Low is 3, so the points flip to 0 and 0.5, adding
    // one loss and one tie for version 3.
    for (double p : {points.first, points.second}) pairCounts.Add(a == low ? p : 1 - p);
    db.Prepare(
          "INSERT INTO pair_results(a, b, wins, ties, losses, pairs) VALUES (?1, ?2, ?3, ?4, ?5, 1) "
          "ON CONFLICT(a, b) DO UPDATE SET wins = wins + ?3, ties = ties + ?4, losses = losses + ?5, "
          "pairs = pairs + 1")
        .Bind(1, low)
        .Bind(2, high)
        .Bind(3, pairCounts.wins)
        .Bind(4, pairCounts.ties)
        .Bind(5, pairCounts.losses)
        .Run();
    CStatement side = db.Prepare(
        "INSERT INTO side_results(blue, red, wins, ties, losses) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(blue, red) DO UPDATE SET wins = wins + ?3, ties = ties + ?4, losses = losses + ?5");
    // Blue's points: a's in the first match, b's in the second.
    for (const auto& [blue, red, points] : {std::tuple(a, b, points.first), std::tuple(b, a, 1 - points.second)}) {
        SCounts counts;
        counts.Add(points);
        side.Bind(1, blue).Bind(2, red).Bind(3, counts.wins).Bind(4, counts.ties).Bind(5, counts.losses).Run();
    }
}

// repeats names the assignment's first pair when this pair is left out and is empty for a counted
// pair; the catch-up query in CountPair finds left-out pairs by it.
void MarkCounted(CDatabase& db, int64_t pair, bool counted, std::optional<int64_t> repeats) {
    db.Prepare("UPDATE pairs SET counted = ?2, repeats = ?3 WHERE id = ?1")
        .Bind(1, pair)
        .Bind(2, counted ? 1 : 0)
        .Bind(3, repeats)
        .Run();
}

}  // namespace

// Only the first two matches by id are read. Either one unsettled, fewer than two, or a result
// Tournament::Points gives no score for yields none.
std::optional<std::pair<double, double>> PairPoints(CDatabase& db, int64_t pair) {
    SOutcome outcomes[2];
    CStatement matches = db.Prepare(
        "SELECT result, culprit, status FROM matches WHERE pair = ?1 ORDER BY id LIMIT 2");
    matches.Bind(1, pair);
    int found = 0;
    for (; found < 2 && matches.Step(); ++found) {
        if (matches.Text(2) != "settled") return std::nullopt;
        outcomes[found].result = ResultNamed(matches.IsNull(0) ? "" : matches.Text(0));
        outcomes[found].culprit = SideNamed(matches.IsNull(1) ? "" : matches.Text(1));
    }
    if (found != 2) return std::nullopt;
    // The pair's first match has a as blue, its second as red.
    const auto first = Tournament::Points(outcomes[0], ESide::Blue);
    const auto second = Tournament::Points(outcomes[1], ESide::Red);
    if (!first || !second) return std::nullopt;
    return std::pair(*first, *second);
}

void CountPair(CDatabase& db, int64_t pair, std::pair<double, double> points) {
    const SPairRow row = PairRow(db, pair);
    Tournament::SRepeatRule rule;
    // first stays this pair when the assignment is new, so the first pair of a key becomes its
    // first_pair; a known key brings its own.
    int64_t first = pair;
    CStatement known =
        db.Prepare("SELECT first_pair, fingerprints, same, pairs FROM side_assignments WHERE key = ?1");
    if (known.Bind(1, row.assignment).Step()) {
        first = known.Int(0);
        rule.fingerprints = known.Text(1);
        rule.same = known.Int(2) != 0;
        rule.pairs = known.Int(3);
    }
    // Once() is read before and after this pair is added. The pair is left out while it stays
    // true, and a change from true to false also releases the repeats left out earlier.
    const bool wasOnce = rule.Once();
    rule.Add(row.fingerprints[0], row.fingerprints[1]);
    // On conflict first_pair is not in the update, so it keeps naming the key's first pair.
    db.Prepare(
          "INSERT INTO side_assignments(key, first_pair, fingerprints, same, pairs) VALUES (?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT(key) DO UPDATE SET fingerprints = ?3, same = ?4, pairs = ?5")
        .Bind(1, row.assignment)
        .Bind(2, first)
        .Bind(3, rule.fingerprints)
        .Bind(4, rule.same ? 1 : 0)
        .Bind(5, rule.pairs)
        .Run();
    // The key is stored on every pair that reaches here, counted or not, so the catch-up query can
    // find the repeats of one key.
    db.Prepare("UPDATE pairs SET assignment = ?2 WHERE id = ?1").Bind(1, pair).Bind(2, row.assignment).Run();
    if (rule.Once()) return MarkCounted(db, pair, false, first);
    AddResults(db, row.a, row.b, points);
    MarkCounted(db, pair, true, std::nullopt);
    if (!wasOnce) return;
    // This pair differs from the ones before it: the repeats left out so far count as well.
    std::vector<int64_t> repeats;
    // Left-out repeats have counted = 0 and repeats set. Their ids are gathered first, so the
    // updates below do not run while this statement is still stepping.
    CStatement left = db.Prepare("SELECT id FROM pairs WHERE assignment = ?1 AND counted = 0 AND repeats IS NOT NULL");
    left.Bind(1, row.assignment);
    while (left.Step()) repeats.push_back(left.Int(0));
    for (int64_t repeat : repeats) {
        const auto repeatPoints = PairPoints(db, repeat);
        // A repeat whose points cannot be read is skipped and stays left out.
        if (!repeatPoints) continue;
        // A repeat shares this key, which holds a and b, so row.a and row.b are its versions too.
        AddResults(db, row.a, row.b, *repeatPoints);
        MarkCounted(db, repeat, true, std::nullopt);
    }
}

// Clears every derived table and per-pair mark, then counts the settled pairs in id order. Order
// matters: each key's first pair and its repeat state depend on the pairs before it.
void RecountPairs(CDatabase& db) {
    db.Execute(
        "DELETE FROM pair_results; DELETE FROM side_results; DELETE FROM side_assignments; "
        "UPDATE pairs SET counted = 0, repeats = NULL, assignment = NULL");
    std::vector<int64_t> settled;
    CStatement pairs = db.Prepare("SELECT id FROM pairs WHERE settled = 1 ORDER BY id");
    while (pairs.Step()) settled.push_back(pairs.Int(0));
    // Pairs without points are skipped and keep counted = 0 and no assignment.
    for (int64_t pair : settled)
        if (const auto points = PairPoints(db, pair)) CountPair(db, pair, *points);
}

}  // namespace VK::Ladder

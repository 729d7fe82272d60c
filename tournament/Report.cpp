/*
 * Folds a plan's match outcomes into an SReport and renders it as CSV, JSON, a text table and a
 * report page. Matches go two at a time as pairs, the second with sides swapped. A pair counts
 * only when both matches give points to someone, and CPairLedger decides per side assignment (map,
 * rules, blue, red) whether repeated pairs count once or each time. Fold files every pair in the
 * ledger before counting any, then tallies results, pentanomial pairs, per-map rows and
 * side-sorted counts. It then fits ratings or, in an A/B test, the side-free Elo and SPRT, and
 * Rank orders the standings from those intervals last.
 */
#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Match.h"
#include "ReportPage.h"

namespace VK::Tournament {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Points are 1, 0.5 or 0 from one entrant's view, as Points gives them; any value other than
// exactly 1 or 0 is booked as a tie.
void Count(SResults& results, double points) {
    if (points == 1) results.wins += 1;
    else if (points == 0) results.losses += 1;
    else results.ties += 1;
}

// Unrounded; an infinite value (an entrant who met nobody) as null.
json Number(double value) { return std::isfinite(value) ? json(value == 0 ? 0.0 : value) : json(nullptr); }

// Casts each count to int64_t so the JSON holds integers.
json Counts(const SResults& r) {
    return {{"wins", static_cast<int64_t>(r.wins)}, {"ties", static_cast<int64_t>(r.ties)}, {"losses", static_cast<int64_t>(r.losses)}};
}

// The pentanomial bins in their stored order, cast to integers for the JSON.
json Pentanomial(const SPentanomial& pairs) {
    json counts = json::array();
    for (double count : pairs.counts) counts.push_back(static_cast<int64_t>(count));
    return counts;
}

// Formats an Elo value with its sign and one decimal, e.g. 12.34 as "+12.3"; the infinite ends of
// an interval (an entrant linked to nobody) print as "+inf" or "-inf".
std::string EloText(double value) {
    if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
    // Example: -0.03 would print as "-0.0"; snapped to 0 it prints "+0.0".
    if (std::abs(value) < 0.05) value = 0;  // no "-0.0"
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", value);
    return text;
}

// The rows of the per-map table: maps generated from one size share a row.
std::vector<std::string> MapGroups(const SPlan& plan, std::vector<size_t>& groupOf) {
    // Groups are listed in the order their first map appears, and groupOf[m] gives the row of map
    // m. Example: maps with groups "32x24", "32x24" and none (named "arena") give rows ["32x24",
    // "arena"] and groupOf [0, 0, 1].
    std::vector<std::string> groups;
    groupOf.clear();
    for (const SNamedFile& map : plan.maps) {
        const std::string& group = map.group.empty() ? map.name : map.group;
        const auto at = std::find(groups.begin(), groups.end(), group);
        // The offset is taken before the push, so for a new group it already equals the index the
        // push gives it.
        groupOf.push_back(static_cast<size_t>(at - groups.begin()));
        if (at == groups.end()) groups.push_back(group);
    }
    return groups;
}

// What befell the bots of `side` in one match, added to its entrant's count.
void CountFailures(const SOutcome& outcome, ESide side, SFailures& failures) {
    // `any` marks the match once for this side however many kinds of trouble its bots had, so
    // failures.matches counts matches rather than incidents; a forfeit, a failed match blamed on
    // this side, a failure reason, an exception or a sit-out each suffice.
    const SBotTrouble& trouble = outcome.BotsOf(side);
    bool any = outcome.forfeit == side || (outcome.result == EResult::Failed && outcome.culprit == side);
    for (const auto& [reason, bots] : trouble.failed) {
        // Each listed reason adds one per match, whatever the number of bots it hit; "time limit"
        // goes to its own count and every other reason to crashes by name.
        if (reason == "time limit") ++failures.timeLimitKills;
        else ++failures.crashes[reason];
        any = true;
    }
    // exceptions adds every throw, exceptionMatches only one per match with any.
    if (trouble.threw > 0) {
        failures.exceptions += trouble.threw;
        ++failures.exceptionMatches;
        any = true;
    }
    // satOut counts matches, not bots.
    if (trouble.satOut > 0) ++failures.satOut, any = true;
    if (any) ++failures.matches;
}

// The standings' order and the places each entrant may hold, from the intervals the
// standings show: the ratings, or in an A/B test the side-free Elo.
void Rank(const SPlan& plan, SReport& report) {
    // Only an A/B test ranks by the side-free Elo; every other mode ranks by the Bradley-Terry
    // ratings.
    const bool rated = plan.mode != EMode::AB;
    const auto value = [&](size_t i) { return rated ? report.entrants[i].rating.rating : report.entrants[i].elo.elo; };
    const auto low = [&](size_t i) { return rated ? report.entrants[i].rating.low : report.entrants[i].elo.low; };
    const auto high = [&](size_t i) { return rated ? report.entrants[i].rating.high : report.entrants[i].elo.high; };
    const size_t n = plan.entrants.size();
    report.order.resize(n);
    std::iota(report.order.begin(), report.order.end(), 0);
    // Highest value first; the stable sort keeps entrants with equal values in plan order.
    std::stable_sort(report.order.begin(), report.order.end(), [&](size_t a, size_t b) { return value(a) > value(b); });
    // Places run from 1 plus the number of entrants whose interval lies wholly above this one's,
    // to n minus the number whose interval lies wholly below. Example: A [10, 30], B [0, 20], C
    // [-40, -20] give A and B places 1-2, as their intervals overlap, and C place 3.
    for (size_t i = 0; i < n; ++i) {
        int64_t above = 0, below = 0;
        for (size_t j = 0; j < n; ++j) {
            // An entrant without an interval (linked to nobody) is ordered by nothing.
            if (j == i || !std::isfinite(low(i)) || !std::isfinite(low(j))) continue;
            above += low(j) > high(i);
            below += high(j) < low(i);
        }
        // An entrant with an infinite interval is compared with nobody, so its places are 1 to n.
        report.entrants[i].rankFrom = 1 + above;
        report.entrants[i].rankTo = static_cast<int64_t>(n) - below;
    }
}

std::string RankText(const SStanding& s) {
    // One place prints as "3", a span as "1-3".
    return s.rankFrom == s.rankTo ? std::to_string(s.rankFrom)
                                  : std::to_string(s.rankFrom) + "-" + std::to_string(s.rankTo);
}

// The rule of a map from those of its side assignments.
ERepeatRule Combined(ERepeatRule a, ERepeatRule b) {
    // None is the identity, so a map with no repeats in one assignment takes the other's rule; two
    // different rules, e.g. Once and All, give Mixed.
    if (a == ERepeatRule::None || a == b) return b;
    if (b == ERepeatRule::None) return a;
    return ERepeatRule::Mixed;
}

std::string PlainWords(const SPlan& plan, const SReport& report) {
    std::ostringstream out;
    // Pairs the once rule left out: pairs with points in both matches minus those the ledger
    // counted.
    const int64_t leftOut = report.pairsPlayed - report.pairsDistinct;
    if (leftOut > 0)
        out << leftOut << " of " << report.pairsPlayed
            << " pairs repeated an earlier pair move for move on a map and sides that never gave another match: the "
               "seeds did not vary these matches, so each counts once. For distinct matches play generated maps, e.g. "
               "--maps gen:32x24.\n";
    // Repeats that still count: all repeats minus those left out, which leaves the repeats in
    // assignments whose other pairs differ. Example: 10 repeats of which 7 were left out leave 3
    // kept.
    const int64_t kept = report.pairsRepeated - leftOut;
    if (kept > 0) {
        std::vector<size_t> groupOf;
        const auto groups = MapGroups(plan, groupOf);
        std::string maps;
        // Lists the map groups whose rule is All or Mixed, the only ones where a repeat still
        // counts, stopping at the shorter of the two lists.
        for (size_t m = 0; m < groups.size() && m < report.mapRepeats.size(); ++m) {
            const ERepeatRule rule = report.mapRepeats[m].rule;
            if (rule == ERepeatRule::All || rule == ERepeatRule::Mixed) maps += (maps.empty() ? "" : ", ") + groups[m];
        }
        out << kept << " of " << report.pairsPlayed
            << " pairs repeated an earlier pair move for move where other pairs with the same map and sides differ ("
            << maps
            << "): every pair counts there, so that each match weighs as often as it happens. For more varied "
               "matches play generated maps, e.g. --maps gen:32x24.\n";
    }
    return out.str();
}

std::string SideWords(const SPlan& plan, const SReport& report) {
    // Nothing is said when the side advantage has no finite interval (nobody played) or no pair
    // counted.
    if (!std::isfinite(report.side.low) || report.pairsDistinct == 0) return "";
    std::ostringstream out;
    out << "side: blue plays " << EloText(report.side.rating) << " Elo [" << EloText(report.side.low) << ", "
        << EloText(report.side.high) << "] against red; "
        << (plan.mode == EMode::AB ? "the Elo above is" : "the ratings above are") << " free of it\n";
    return out.str();
}

// What an undecided test already shows: whether the Elo interval excludes 0, and which
// elo1 the same pairs would decide at.
std::string UndecidedWords(const SPlan& plan, const SReport& report) {
    // Only for a test that has an SPRT, is still undecided and has at least one counted pair.
    if (!report.sprt || report.sprt->decision != ESprtDecision::None || report.pairs.Pairs() <= 0) return "";
    // Entrant 0 is the one the test measures; its Elo is over entrant 1.
    const SElo& elo = report.entrants[0].elo;
    std::ostringstream out;
    out << "  not decided at elo1 " << plan.sprt.elo1 << ": " << plan.entrants[0].Shown() << "'s Elo interval ["
        << EloText(elo.low) << ", " << EloText(elo.high) << "] "
        << (elo.low > 0 || elo.high < 0 ? "already excludes 0" : "still includes 0");
    char los[32];
    std::snprintf(los, sizeof los, " (LOS %.1f%%)", 100 * elo.los);
    out << los;
    const SSprtReach& reach = report.reach;
    // h1From alone means every elo1 from that value upward would accept H1; with h1To the range is
    // closed.
    if (reach.h1From)
        out << "; these pairs would accept H1 now with elo1 from " << EloText(*reach.h1From)
            << (reach.h1To ? " to " + EloText(*reach.h1To) : std::string(" on"));
    if (reach.h0From)
        out << (reach.h1From ? ", and H0" : "; these pairs would accept H0 now") << " with elo1 from "
            << EloText(*reach.h0From);
    out << "\n";
    return out.str();
}

// What the columns mean where they could be misread, and what the counts leave out.
std::string ColumnWords(const SPlan& plan, const SReport& report) {
    std::ostringstream out;
    out << "place: the places an entrant may hold (shared where the intervals overlap); "
        << (plan.mode == EMode::AB ? "elo: side-free, of the first entrant over the second and back"
                                   : "rating: side-free Bradley-Terry, averaging 0 (summary.json's elo is the Elo of "
                                     "the score against the field met, for reference)")
        << "\n";
    // Says how many pairs are missing from the counts because one of their matches failed with
    // nobody to blame.
    if (report.pairsWithFailure > 0)
        out << "wins, ties and losses count the matches of counted pairs: " << report.pairsWithFailure
            << (report.pairsWithFailure == 1 ? " pair whose failed match counted for nobody is"
                                             : " pairs whose failed match counted for nobody are")
            << " left out\n";
    return out.str();
}

std::string Matches(int64_t count) { return std::to_string(count) + (count == 1 ? " match" : " matches"); }

// Per entrant, what befell its bots, in standings order.
std::string FailureWords(const SPlan& plan, const SReport& report) {
    std::ostringstream out;
    bool any = false;
    // The header line is printed only when some entrant had a match with trouble.
    for (size_t i : report.order) any = any || report.entrants[i].failures.matches > 0;
    if (any)
        out << "failures: matches in which a bot of the entrant crashed, was killed at its time limit, threw, sat "
               "out, lost on time or took the match down\n";
    for (size_t i : report.order) {
        const SStanding& s = report.entrants[i];
        const SFailures& f = s.failures;
        const std::string& name = plan.entrants[i].Shown();
        // The total sums the per-reason counts, and the parenthesis lists each reason with its
        // count.
        if (!f.crashes.empty()) {
            int64_t matches = 0;
            std::string reasons;
            for (const auto& [reason, count] : f.crashes) {
                matches += count;
                reasons += (reasons.empty() ? "" : ", ") + reason + " " + std::to_string(count);
            }
            out << name << ": a bot of its crashed in " << Matches(matches) << " (" << reasons << ")\n";
        }
        if (f.timeLimitKills > 0)
            out << name << ": a bot of its was killed at its time limit in " << Matches(f.timeLimitKills) << "\n";
        // forfeits counts the matches this entrant's side lost on time, as Fold books them per
        // forfeiting side.
        if (s.forfeits > 0)
            out << name << " lost " << s.forfeits
                << " on time (a bot of its hung, or its side was the slower at the wall-clock limit)\n";
        if (f.exceptions > 0)
            out << name << ": its bots threw " << f.exceptions << (f.exceptions == 1 ? " exception" : " exceptions")
                << " in " << Matches(f.exceptionMatches) << "\n";
        if (f.satOut > 0)
            out << name << ": a bot of its sat out " << Matches(f.satOut)
                << " (turned away at the start: no valid answer to BOT_JOIN, or no free spawn point)\n";
    }
    return out.str();
}

}  // namespace

// A match's points for `side`: 1, 0.5 or 0 by the result. Any other result gives 0 to the culprit
// and 1 to the other side, or no points at all when there is no culprit, which makes Fold drop the
// whole pair.
std::optional<double> Points(const SOutcome& outcome, ESide side) {
    switch (outcome.result) {
    case EResult::Blue: return side == ESide::Blue ? 1.0 : 0.0;
    case EResult::Red: return side == ESide::Red ? 1.0 : 0.0;
    case EResult::Tie: return 0.5;
    default:
        if (outcome.culprit == ESide::None) return std::nullopt;
        return outcome.culprit == side ? 0.0 : 1.0;
    }
}

const char* RepeatRuleName(ERepeatRule rule) {
    switch (rule) {
    case ERepeatRule::Once: return "once";
    case ERepeatRule::All: return "all";
    case ERepeatRule::Mixed: return "mixed";
    default: return "none";
    }
}

void CPairLedger::Add(const SPlan& plan, const SOutcome& first, const SOutcome& second, double firstPoints,
                      double secondPoints) {
    // The pair is filed under its first match's side assignment: map, rules, blue entrant and red
    // entrant. at() throws std::out_of_range when the index lies outside the plan.
    const SMatchSpec& match = plan.matches.at(static_cast<size_t>(first.index));
    const std::string key = std::to_string(match.map) + " " + std::to_string(match.rules) + " " +
                            std::to_string(match.blue) + " " + std::to_string(match.red);
    SAssignment& assignment = assignments[key];
    // Takes this assignment's old contribution out of the running pentanomial total before
    // updating it and adds the new one back after, because a new pair can switch an assignment to
    // counting once and so change what its earlier pairs contribute; 5 is the number of
    // pentanomial bins.
    for (size_t i = 0; i < 5; ++i) counted.counts[i] -= assignment.Counted().counts[i];

    // A pair with either fingerprint unknown can never count as a repeat, and through the rule it
    // makes every pair of its assignment count.
    const bool known = !first.fingerprint.empty() && !second.fingerprint.empty();
    assignment.map = match.map;
    assignment.rule.Add(first.fingerprint, second.fingerprint);
    // repeated counts pairs whose two fingerprints match an earlier pair of the same assignment;
    // the first such pair is only recorded.
    if (known && !assignment.seen.insert(first.fingerprint + " " + second.fingerprint).second) ++assignment.repeated;
    assignment.all.Add(firstPoints, secondPoints);
    // The pair kept under the once rule is the one with the lowest first-match index, not the
    // first to arrive, so the outcome does not depend on the order pairs are added; earliest holds
    // only that pair's points.
    if (assignment.first < 0 || first.index < assignment.first) {
        assignment.first = first.index;
        assignment.earliest = {};
        assignment.earliest.Add(firstPoints, secondPoints);
    }
    // Maps each pair's first match to its assignment so Counts and CountedFor can find it.
    pairOf[first.index] = &assignment;

    for (size_t i = 0; i < 5; ++i) counted.counts[i] += assignment.Counted().counts[i];
}

bool CPairLedger::Counts(int64_t first) const {
    const auto at = pairOf.find(first);
    // A pair not in the ledger never counts. Under the once rule only the assignment's earliest
    // pair counts; otherwise every pair does.
    return at != pairOf.end() && (!at->second->Once() || at->second->first == first);
}

std::optional<int64_t> CPairLedger::CountedFor(int64_t first) const {
    const auto at = pairOf.find(first);
    // Gives the first-match index of the earliest pair this one repeats, or nothing when the pair
    // is unknown or counts itself.
    if (at == pairOf.end() || Counts(first)) return std::nullopt;
    return at->second->first;
}

std::vector<SMapRepeats> CPairLedger::PerMap(const SPlan& plan) const {
    std::vector<SMapRepeats> perMap(plan.maps.size());
    for (const auto& [key, assignment] : assignments) {
        // at() throws when an assignment's map lies outside the plan's maps.
        SMapRepeats& map = perMap.at(assignment.map);
        map.pairsPlayed += assignment.rule.pairs;
        // Once counts one pair for the whole assignment; otherwise every played pair counts.
        map.pairsCounted += assignment.Once() ? 1 : assignment.rule.pairs;
        map.pairsRepeated += assignment.repeated;
        // Once already implies repeats, since `same` needs known fingerprints. All means repeats
        // exist but count because some pair of the assignment differs or is unknown, and None
        // means nothing was repeated.
        const ERepeatRule rule = assignment.Once()         ? ERepeatRule::Once
                                 : assignment.repeated > 0 ? ERepeatRule::All
                                                           : ERepeatRule::None;
        map.rule = Combined(map.rule, rule);
    }
    return perMap;
}

SReport Fold(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes) {
    SReport report;
    const size_t n = plan.entrants.size();
    report.planned = static_cast<int64_t>(plan.matches.size());
    report.entrants.resize(n);
    std::vector<size_t> groupOf;
    report.perMap.assign(MapGroups(plan, groupOf).size(), std::vector<SResults>(n));
    // First pass over every played match: played and failed totals, forfeits and per-side
    // failures, whether or not the match later counts.
    for (const SMatchSpec& match : plan.matches) {
        const auto& outcome = outcomes[static_cast<size_t>(match.index)];
        if (!outcome) continue;
        ++report.played;
        if (outcome->forfeit != ESide::None)
            ++report.entrants[outcome->forfeit == ESide::Blue ? match.blue : match.red].forfeits;
        for (const ESide side : {ESide::Blue, ESide::Red})
            CountFailures(*outcome, side, report.entrants[side == ESide::Blue ? match.blue : match.red].failures);
        // A failed match adds to both entrants' failed totals, not only the culprit's.
        if (outcome->result != EResult::Failed) continue;
        ++report.failed;
        ++report.entrants[match.blue].failed;
        ++report.entrants[match.red].failed;
    }

    // scheduled marks, at [lower][higher], each pair of entrants with any planned match, played or
    // not, so the pairings list also holds pairings without results.
    std::vector<std::vector<SPairing>> pairings(n, std::vector<SPairing>(n));
    std::vector<std::vector<bool>> scheduled(n, std::vector<bool>(n, false));
    for (const SMatchSpec& match : plan.matches)
        scheduled[std::min(match.blue, match.red)][std::max(match.blue, match.red)] = true;

    // Every pair whose matches both count goes to the ledger first: whether a repeated
    // pair counts depends on all pairs of its side assignment.
    struct SCountedPair {
        size_t first;
        double p1, p2;  // points of the first match's blue entrant in the first and second match
    };
    std::vector<SCountedPair> counted;
    CPairLedger ledger;
    // Matches are taken by position two at a time, the second the return match of the first; a
    // trailing odd match is never paired.
    for (size_t first = 0; first + 1 < plan.matches.size(); first += 2) {
        const auto& one = outcomes[first];
        const auto& two = outcomes[first + 1];
        // A pair with either match unplayed is skipped without being counted anywhere.
        if (!one || !two) continue;
        // p1 and p2 are both the points of the first match's blue entrant: as blue in the first
        // match and as red in the second.
        const auto p1 = Points(*one, ESide::Blue), p2 = Points(*two, ESide::Red);
        // A pair where either match counts for nobody is dropped whole and counted in
        // pairsWithFailure.
        if (!p1 || !p2) {
            ++report.pairsWithFailure;
            continue;
        }
        ledger.Add(plan, *one, *two, *p1, *p2);
        counted.push_back({first, *p1, *p2});
    }
    // pairsPlayed counts pairs with points in both matches, before the once rule.
    report.pairsPlayed = static_cast<int64_t>(counted.size());
    const auto perMap = ledger.PerMap(plan);
    report.mapRepeats.assign(report.perMap.size(), {});
    // Folds the per-map repeats into the per-group rows, combining rules so that a group whose
    // maps disagree reads Mixed.
    for (size_t map = 0; map < perMap.size(); ++map) {
        SMapRepeats& group = report.mapRepeats[groupOf[map]];
        group.pairsPlayed += perMap[map].pairsPlayed;
        group.pairsCounted += perMap[map].pairsCounted;
        group.pairsRepeated += perMap[map].pairsRepeated;
        group.rule = Combined(group.rule, perMap[map].rule);
        report.pairsRepeated += perMap[map].pairsRepeated;
    }

    // Results by side for the ratings: sided[i][j], entrant i as blue against j as red.
    std::vector<std::vector<SResults>> sided(n, std::vector<SResults>(n));
    // The SPRT's log-likelihood ratio is recomputed from the scores of elo0 and elo1 after each
    // counted pair to give the course.
    const double s0 = ScoreFromElo(plan.sprt.elo0), s1 = ScoreFromElo(plan.sprt.elo1);
    CExactLlr courseLlr(s0, s1);
    for (const SCountedPair& pair : counted) {
        // Pairs the once rule leaves out add to none of the counts below.
        if (!ledger.Counts(static_cast<int64_t>(pair.first))) continue;
        ++report.pairsDistinct;
        // Entrant a is blue in the first match of the pair and red in the second.
        const SMatchSpec& match = plan.matches[pair.first];
        const size_t a = match.blue, b = match.red;
        // Each pair adds two match results for both entrants, overall and on its map's group row:
        // a's points and b's complement.
        for (double points : {pair.p1, pair.p2}) {
            Count(report.entrants[a].results, points);
            Count(report.entrants[b].results, 1 - points);
            Count(report.perMap[groupOf[match.map]][a], points);
            Count(report.perMap[groupOf[match.map]][b], 1 - points);
        }
        // sided[a][b] is a as blue against b as red, from the first match; sided[b][a] is the
        // second match, where b was blue and scored 1 - p2. Example: a wins the first and ties the
        // second (p1 1, p2 0.5), so sided[a][b] gains a win and sided[b][a] a tie.
        Count(sided[a][b], pair.p1);
        Count(sided[b][a], 1 - pair.p2);
        // The lower-numbered entrant's view: its points as blue and as red.
        const auto view = [&](size_t entrant) {
            // For b the roles swap: b was blue in the second match with 1 - p2 and red in the
            // first with 1 - p1.
            return entrant == a ? std::pair(pair.p1, pair.p2) : std::pair(1 - pair.p2, 1 - pair.p1);
        };
        // Each pairing is kept once, at [lower][higher], from the lower-numbered entrant's view.
        SPairing& pairing = pairings[std::min(a, b)][std::max(a, b)];
        const auto [asBlue, asRed] = view(std::min(a, b));
        Count(pairing.results, asBlue);
        Count(pairing.results, asRed);
        pairing.pairs.Add(asBlue, asRed);
        pairing.table.Add(asBlue, asRed);
        // In an A/B test the run's totals take entrant 0's view, whichever of the two was blue
        // first.
        if (plan.mode == EMode::AB) {
            const auto [firstAsBlue, firstAsRed] = view(0);
            report.pairs.Add(firstAsBlue, firstAsRed);
            report.table.Add(firstAsBlue, firstAsRed);
            // course holds the LLR after each counted pair, in pair order.
            report.course.push_back(courseLlr(report.pairs.counts));
        }
    }

    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            if (!scheduled[a][b]) continue;
            SPairing& pairing = pairings[a][b];
            pairing.a = a;
            pairing.b = b;
            // Each scheduled pairing gets its own side-free Elo and side advantage from its
            // pentanomial table, even with no counted pairs.
            const SSideFreeElo free = SideFreeEloFromPairs(pairing.table);
            pairing.elo = free.elo;
            pairing.side = free.side;
            report.pairings.push_back(pairing);
        }

    if (plan.mode == EMode::AB) {
        report.sprt = Sprt(report.pairs, plan.sprt);
        report.reach = SprtReach(report.pairs, plan.sprt);
        report.scoreElo = EloFromPairs(report.pairs);
        const SSideFreeElo free = SideFreeEloFromPairs(report.table);
        report.entrants[0].elo = free.elo;
        // Entrant 1's Elo mirrors entrant 0's: the value negated, the ends swapped and negated,
        // the LOS complemented. Example: 10 [-5, 25] with LOS 0.8 becomes -10 [-25, 5] with LOS
        // 0.2.
        report.entrants[1].elo = {-free.elo.elo, -free.elo.high, -free.elo.low, 1 - free.elo.los};
        report.side = {free.side.elo, free.side.low, free.side.high};
    } else {
        // elo is each entrant's score against the opponents it met; the ratings come from the
        // Bradley-Terry fit over the side-sorted counts, with its default confidence and side
        // term.
        for (SStanding& standing : report.entrants) standing.elo = EloFromResults(standing.results);
        const SRatings ratings = BradleyTerry(sided);
        for (size_t i = 0; i < n; ++i) report.entrants[i].rating = ratings.entrants[i];
        report.side = ratings.side;
    }
    // Rank reads the intervals set just above, so it runs last.
    Rank(plan, report);
    return report;
}

// Makes a value fit for one CSV field and for a terminal: control bytes become \xNN escapes, and
// the field is quoted, with inner quotes doubled, only when it holds a comma or a quote. Example:
// a tab between a and b becomes a\x09b, and say "x" becomes "say ""x""".
std::string CsvField(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto byte = static_cast<unsigned char>(raw[i]);
        // C0 controls, DEL, and the C1 controls as UTF-8 (U+0080 to U+009F).
        const bool c1 = byte == 0xc2 && i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(raw[i + 1]) <= 0x9f;
        if (byte < 0x20 || byte == 0x7f || c1) {
            char escaped[8];
            // For a C1 control the two bytes become one escape of the second byte, e.g. 0xc2 0x85
            // as \x85, and the loop steps past it.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c1 ? static_cast<unsigned char>(raw[++i]) : byte);
            text += escaped;
        } else {
            text += raw[i];
        }
    }
    // Line breaks were escaped above, so only commas and quotes call for quoting.
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Builds its own ledger from the same pairs Fold counts, then points both matches of each left-out
// pair at the two matches of the earliest pair it repeats. Example: pairs at 0-1 and 6-7 with the
// same fingerprints under one assignment give repeats[6] = 0 and repeats[7] = 1.
std::vector<std::optional<int64_t>> RepeatedMatches(const SPlan& plan,
                                                    const std::vector<std::optional<SOutcome>>& outcomes) {
    std::vector<std::optional<int64_t>> repeats(plan.matches.size());
    CPairLedger ledger;
    for (size_t first = 0; first + 1 < plan.matches.size(); first += 2) {
        if (!outcomes[first] || !outcomes[first + 1]) continue;
        const auto p1 = Points(*outcomes[first], ESide::Blue), p2 = Points(*outcomes[first + 1], ESide::Red);
        if (p1 && p2) ledger.Add(plan, *outcomes[first], *outcomes[first + 1], *p1, *p2);
    }
    for (size_t first = 0; first + 1 < plan.matches.size(); first += 2)
        if (const auto earlier = ledger.CountedFor(static_cast<int64_t>(first))) {
            repeats[first] = *earlier;
            repeats[first + 1] = *earlier + 1;
        }
    return repeats;
}

std::string TroubleWords(const SBotTrouble& trouble) {
    std::string words;
    // Joins the parts with ", "; a reason that hit several bots shows their number, e.g. "2 x time
    // limit".
    const auto add = [&](const std::string& part) { words += (words.empty() ? "" : ", ") + part; };
    for (const auto& [reason, bots] : trouble.failed) add(bots > 1 ? std::to_string(bots) + " x " + reason : reason);
    if (trouble.threw > 0) add(std::to_string(trouble.threw) + (trouble.threw == 1 ? " exception" : " exceptions"));
    if (trouble.satOut > 0) add(std::to_string(trouble.satOut) + " sat out");
    return words;
}

std::string MatchesCsv(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                       const fs::path& planFolder) {
    // Which earlier match each match of a repeated pair plays again.
    const std::vector<std::optional<int64_t>> repeats = RepeatedMatches(plan, outcomes);
    std::string csv =
        "index,map,rules,seed,blue,red,result,cycles,seconds,replay,failure,fingerprint,repeats,forfeit,"
        "blue_source,red_source,blue_bots,red_bots\n";
    for (const SMatchSpec& match : plan.matches) {
        const auto& outcome = outcomes[static_cast<size_t>(match.index)];
        if (!outcome) continue;
        std::string replay;
        if (plan.replays) {
            // The replay path is relative to the plan folder and listed only if the file exists
            // there; the error_code form of exists reports a filesystem error as absence instead
            // of throwing.
            const fs::path file = MatchFolder(fs::path(), match.index) / "replay.vkr";
            std::error_code ec;
            if (fs::exists(planFolder / file, ec)) replay = file.string();
        }
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", outcome->seconds);
        // The repeats column names the earlier match this one plays again and stays empty when the
        // match counts; the forfeit column holds the forfeiting side's name and the reason.
        const auto& repeat = repeats[static_cast<size_t>(match.index)];
        csv +=
            std::to_string(match.index) + "," + plan.maps[match.map].name + "," + plan.rules[match.rules].name + "," +
            std::to_string(match.seed) + "," + CsvField(plan.entrants[match.blue].Shown()) + "," +
            CsvField(plan.entrants[match.red].Shown()) + "," + ResultName(outcome->result) + "," +
            std::to_string(outcome->cycles) + "," + seconds + "," + CsvField(replay) + "," +
            CsvField(outcome->failure) + "," + outcome->fingerprint + "," +
            (repeat ? std::to_string(*repeat) : std::string()) + "," +
            CsvField(outcome->forfeit == ESide::None ? ""
                                                     : SideName(outcome->forfeit) + (": " + outcome->forfeitReason)) +
            "," + CsvField(plan.entrants[match.blue].source) + "," + CsvField(plan.entrants[match.red].source) + "," +
            CsvField(TroubleWords(outcome->blueBots)) + "," + CsvField(TroubleWords(outcome->redBots)) + "\n";
    }
    return csv;
}

std::string SummaryJson(const SPlan& plan, const SReport& report) {
    // los appears per entrant only in an A/B test and the rating fields only otherwise; elo and
    // its interval are present for every entrant.
    const bool rated = plan.mode != EMode::AB;
    json entrants = json::array(), maps = json::array(), pairings = json::array();
    for (size_t i = 0; i < plan.entrants.size(); ++i) {
        const SStanding& s = report.entrants[i];
        const SEntrant& entrant = plan.entrants[i];
        json entry = {{"name", entrant.Shown()},
                      {"file", "entrants/" + entrant.name + EntrantExtension(entrant)},
                      {"source", entrant.source},
                      {"rank", json::array({s.rankFrom, s.rankTo})}};
        entry.update(Counts(s.results));
        const SFailures& f = s.failures;
        entry.update({{"failed", s.failed},
                      {"forfeits", s.forfeits},
                      {"failures", f.matches},
                      {"crashes", f.crashes.empty() ? json::object() : json(f.crashes)},
                      {"time_limit_kills", f.timeLimitKills},
                      {"exceptions", f.exceptions},
                      {"exception_matches", f.exceptionMatches},
                      {"sat_out", f.satOut},
                      {"score", Number(s.results.Score())},
                      {"elo", Number(s.elo.elo)},
                      {"elo_low", Number(s.elo.low)},
                      {"elo_high", Number(s.elo.high)}});
        if (!rated) entry["los"] = Number(s.elo.los);
        if (rated)
            entry.update({{"rating", Number(s.rating.rating)},
                          {"rating_low", Number(s.rating.low)},
                          {"rating_high", Number(s.rating.high)}});
        entrants.push_back(entry);
    }
    std::vector<size_t> groupOf;
    const auto groups = MapGroups(plan, groupOf);
    // One entry per map group, with each entrant's counts on that group, its repeat rule and its
    // pair totals.
    for (size_t m = 0; m < groups.size(); ++m) {
        json perEntrant = json::array();
        for (size_t i = 0; i < plan.entrants.size(); ++i) {
            json entry = {{"name", plan.entrants[i].Shown()}};
            entry.update(Counts(report.perMap[m][i]));
            perEntrant.push_back(entry);
        }
        const SMapRepeats& repeats = report.mapRepeats.at(m);
        maps.push_back({{"map", groups[m]},
                        {"entrants", perEntrant},
                        {"repeats", RepeatRuleName(repeats.rule)},
                        {"pairs_played", repeats.pairsPlayed},
                        {"pairs_counted", repeats.pairsCounted},
                        {"pairs_repeated", repeats.pairsRepeated}});
    }
    for (const SPairing& p : report.pairings) {
        json entry = {{"a", plan.entrants[p.a].Shown()}, {"b", plan.entrants[p.b].Shown()}};
        entry.update(Counts(p.results));
        entry.update({{"pentanomial", Pentanomial(p.pairs)},
                      {"elo", Number(p.elo.elo)},
                      {"elo_low", Number(p.elo.low)},
                      {"elo_high", Number(p.elo.high)},
                      {"los", Number(p.elo.los)},
                      {"side_advantage", Number(p.side.elo)},
                      {"side_advantage_low", Number(p.side.low)},
                      {"side_advantage_high", Number(p.side.high)}});
        pairings.push_back(entry);
    }
    json root = {{"mode", ModeName(plan.mode)},
                 {"planned", report.planned},
                 {"played", report.played},
                 {"failed", report.failed},
                 {"pairs_played", report.pairsPlayed},
                 {"pairs_distinct", report.pairsDistinct},
                 {"pairs_repeated", report.pairsRepeated},
                 {"pairs_with_failure", report.pairsWithFailure},
                 {"side_advantage", Number(report.side.rating)},
                 {"side_advantage_low", Number(report.side.low)},
                 {"side_advantage_high", Number(report.side.high)},
                 {"entrants", entrants},
                 {"pairings", pairings},
                 {"maps", maps}};
    // The sprt block exists only when Fold ran the test, which it does in an A/B test alone.
    // elo1_accepting_h1 is [from, to] with null for an open upper end, or null when no elo1 would
    // accept H1.
    if (report.sprt) {
        json course = json::array();
        for (double llr : report.course) course.push_back(llr);
        root["los"] = Number(report.entrants[0].elo.los);
        root["sprt"] = {
            {"llr", Number(report.sprt->llr)},
            {"llr_normal", Number(report.sprt->llrNormal)},
            {"lower", Number(report.sprt->lower)},
            {"upper", Number(report.sprt->upper)},
            {"decision", DecisionName(report.sprt->decision)},
            {"elo0", plan.sprt.elo0},
            {"elo1", plan.sprt.elo1},
            {"alpha", plan.sprt.alpha},
            {"beta", plan.sprt.beta},
            {"pairs", static_cast<int64_t>(report.pairs.Pairs())},
            {"pentanomial", Pentanomial(report.pairs)},
            {"course", course},
            {"score_elo", Number(report.scoreElo.elo)},
            {"score_elo_low", Number(report.scoreElo.low)},
            {"score_elo_high", Number(report.scoreElo.high)},
            {"elo1_accepting_h1",
             report.reach.h1From
                 ? json::array({*report.reach.h1From, report.reach.h1To ? json(*report.reach.h1To) : json(nullptr)})
                 : json(nullptr)},
            {"elo1_accepting_h0_from", report.reach.h0From ? json(*report.reach.h0From) : json(nullptr)}};
    }
    // Indented by two spaces, non-ASCII kept as UTF-8, and invalid UTF-8 in names replaced rather
    // than making dump throw.
    return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string StandingsTable(const SPlan& plan, const SReport& report) {
    const bool rated = plan.mode != EMode::AB;
    const std::vector<size_t>& order = report.order;
    // The name column is at least as wide as its header "entrant".
    int width = 7;
    for (const SEntrant& e : plan.entrants) width = std::max(width, static_cast<int>(e.Shown().size()));
    std::ostringstream out;
    char line[1024];
    // In an A/B test the value column shows the Elo and a LOS column is filled; otherwise it shows
    // ratings and the LOS header stays blank.
    std::snprintf(line, sizeof line, "%-*s %5s %6s %6s %6s %8s %6s %8s  %-18s %6s  %s\n", width, "entrant", "place",
                  "wins", "ties", "losses", "failures", "score", rated ? "rating" : "elo", "95% interval",
                  rated ? "" : "LOS", "source");
    out << line;
    for (size_t i : order) {
        const SStanding& s = report.entrants[i];
        const double value = rated ? s.rating.rating : s.elo.elo;
        const double low = rated ? s.rating.low : s.elo.low, high = rated ? s.rating.high : s.elo.high;
        char los[16] = "";
        if (!rated) std::snprintf(los, sizeof los, "%.1f%%", 100 * s.elo.los);
        const std::string interval = "[" + EloText(low) + ", " + EloText(high) + "]";
        std::snprintf(line, sizeof line, "%-*s %5s %6lld %6lld %6lld %8lld %6.3f %8s  %-18s %6s  ", width,
                      plan.entrants[i].Shown().c_str(), RankText(s).c_str(), static_cast<long long>(s.results.wins),
                      static_cast<long long>(s.results.ties), static_cast<long long>(s.results.losses),
                      static_cast<long long>(s.failures.matches), s.results.Score(), EloText(value).c_str(),
                      interval.c_str(), los);
        // A path may hold any byte: none of them reaches the terminal raw.
        out << line << CsvField(plan.entrants[i].source) << "\n";
    }
    if (rated) {
        // Head to head: the row's wins-ties-losses against the column, in standings order.
        out << "\nhead to head (row against column: wins-ties-losses)\n";
        std::snprintf(line, sizeof line, "%-*s", width, "");
        out << line;
        for (size_t j : order) {
            // Column headers are cut to 12 characters to match the width of the cells.
            std::snprintf(line, sizeof line, " %12.12s", plan.entrants[j].Shown().c_str());
            out << line;
        }
        out << "\n";
        for (size_t i : order) {
            std::snprintf(line, sizeof line, "%-*s", width, plan.entrants[i].Shown().c_str());
            out << line;
            for (size_t j : order) {
                // "-" stands for the diagonal and for pairs never scheduled.
                std::string cell = "-";
                for (const SPairing& p : report.pairings) {
                    if (!((p.a == i && p.b == j) || (p.a == j && p.b == i))) continue;
                    // Pairings are stored from entrant a's view; when the row is b, wins and
                    // losses swap so the cell reads from the row's side.
                    const SResults r = p.a == i ? p.results : SResults{p.results.losses, p.results.ties, p.results.wins};
                    cell = std::to_string(static_cast<long long>(r.wins)) + "-" + std::to_string(static_cast<long long>(r.ties)) +
                           "-" + std::to_string(static_cast<long long>(r.losses));
                }
                std::snprintf(line, sizeof line, " %12s", cell.c_str());
                out << line;
            }
            out << "\n";
        }
    }
    out << report.played << " of " << report.planned << " matches played, " << report.failed << " failed; "
        << report.pairsPlayed << " pairs, " << report.pairsDistinct << " counted\n";
    out << ColumnWords(plan, report);
    out << SideWords(plan, report);
    out << PlainWords(plan, report);
    out << FailureWords(plan, report);
    // The SPRT lines appear only in an A/B test, noting when repeated pairs were counted once.
    if (report.sprt) {
        const char* verdict = report.sprt->decision == ESprtDecision::H1   ? "H1 accepted"
                              : report.sprt->decision == ESprtDecision::H0 ? "H0 accepted"
                                                                           : "no decision";
        std::snprintf(line, sizeof line,
                      "SPRT elo0 %g elo1 %g alpha %g beta %g: %lld counted pairs, LLR %.3f (normal approximation "
                      "%.3f) in [%.3f, %.3f]: %s%s\n",
                      plan.sprt.elo0, plan.sprt.elo1, plan.sprt.alpha, plan.sprt.beta,
                      static_cast<long long>(report.pairs.Pairs()), report.sprt->llr, report.sprt->llrNormal,
                      report.sprt->lower, report.sprt->upper, verdict,
                      report.pairsPlayed > report.pairsDistinct ? " (repeated pairs counted once)" : "");
        out << line << UndecidedWords(plan, report);
    }
    return out.str();
}

std::string StandingsCsv(const SPlan& plan, const SReport& report) {
    // The rating columns carry the side-free Elo in an A/B test.
    const bool rated = plan.mode != EMode::AB;
    std::string csv =
        "place_from,place_to,name,source,rating,rating_low,rating_high,wins,ties,losses,score,failures,crashes,time_"
        "limit_kills,"
        "forfeits,exceptions,sat_out\n";
    // Infinite ends become empty fields; values within 0.05 of 0 print as 0.0 so that no "-0.0"
    // appears.
    const auto number = [](double value) {
        if (!std::isfinite(value)) return std::string();
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", std::abs(value) < 0.05 ? 0.0 : value);
        return std::string(text);
    };
    for (size_t i : report.order) {
        const SStanding& s = report.entrants[i];
        const SFailures& f = s.failures;
        // In an A/B test each one's side-free Elo over the other.
        const double value = rated ? s.rating.rating : s.elo.elo;
        const double low = rated ? s.rating.low : s.elo.low, high = rated ? s.rating.high : s.elo.high;
        std::string crashes;
        for (const auto& [reason, matches] : f.crashes)
            crashes += (crashes.empty() ? "" : "; ") + reason + " " + std::to_string(matches);
        char score[32];
        std::snprintf(score, sizeof score, "%.3f", s.results.Score());
        csv += std::to_string(s.rankFrom) + "," + std::to_string(s.rankTo) + "," + CsvField(plan.entrants[i].Shown()) +
               "," + CsvField(plan.entrants[i].source) + "," + number(value) + "," + number(low) + "," + number(high) +
               "," + std::to_string(static_cast<long long>(s.results.wins)) + "," +
               std::to_string(static_cast<long long>(s.results.ties)) + "," +
               std::to_string(static_cast<long long>(s.results.losses)) + "," + score + "," +
               std::to_string(f.matches) + "," + CsvField(crashes) + "," + std::to_string(f.timeLimitKills) + "," +
               std::to_string(s.forfeits) + "," + std::to_string(f.exceptions) + "," + std::to_string(f.satOut) + "\n";
    }
    return csv;
}

std::vector<std::optional<SOutcome>> ReadOutcomes(const SPlan& plan, const fs::path& planFolder,
                                                  std::vector<std::string>* unreadable) {
    // An outcome ReadOutcome cannot give stays empty; any problem it reports is added to
    // `unreadable` only when the caller passes a list.
    std::vector<std::optional<SOutcome>> outcomes(plan.matches.size());
    for (const SMatchSpec& match : plan.matches) {
        std::string problem;
        outcomes[static_cast<size_t>(match.index)] = ReadOutcome(planFolder, match.index, &problem);
        if (!problem.empty() && unreadable) unreadable->push_back(problem);
    }
    return outcomes;
}

bool WriteReport(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes, const fs::path& planFolder,
                 const SReport& report, std::string& error) {
    // The summary is built once and handed to the page, so the page and summary.json show the same
    // figures.
    const std::string summary = SummaryJson(plan, report);
    // The three files are written in turn and the first failure stops the rest; the page is
    // written only after all three succeed.
    if (!WriteFileAtomically(planFolder / "matches.csv", MatchesCsv(plan, outcomes, planFolder)) ||
        !WriteFileAtomically(planFolder / "standings.csv", StandingsCsv(plan, report)) ||
        !WriteFileAtomically(planFolder / "summary.json", summary)) {
        error = "cannot write the results into " + planFolder.string();
        return false;
    }
    return WriteReportPage(plan, outcomes, planFolder, summary, error);
}

}  // namespace VK::Tournament

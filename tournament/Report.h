// The outcomes of a plan folded into standings, Elo estimates, ratings and the SPRT, and
// written out as matches.csv, summary.json and the standings table. Statistics count pairs
// (the two matches of one map and seed, sides swapped) whose matches both count; where a
// map and side assignment never gave anything but one pair of matches, that pair once.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Outcome.h"
#include "Plan.h"
#include "Ratings.h"
#include "RepeatRule.h"
#include "Sprt.h"
#include "Statistics.h"

namespace VK::Tournament {

// What befell an entrant's bots over the matches it played, each match counted once a kind.
struct SFailures {
    std::map<std::string, int64_t>
        crashes;  // matches in which a bot of its was taken out, by the host's reason (but the time limit)
    int64_t timeLimitKills = 0;    // matches in which a bot of its was killed at its time limit
    int64_t exceptions = 0;        // calls of its bots that threw
    int64_t exceptionMatches = 0;  // matches with such a call
    int64_t satOut = 0;            // matches in which a bot of its was turned away at the start
    int64_t matches = 0;           // matches with any of these, a loss on time, or a failed match it caused
};

struct SStanding {
    SResults results;    // of counted pairs
    int64_t failed = 0;  // failed matches it took part in
    int64_t forfeits = 0;  // matches it lost on time (a bot of its hung, or its side was the slower at the limit)
    SFailures failures;
    SElo elo;            // ab: from the pairs; otherwise against the field it met
    SRating rating;      // round robin and gauntlet: Bradley-Terry
    // Places it may hold: 1 + those whose interval lies wholly above its own, to the count of
    // entrants less those wholly below. Entrants whose intervals overlap share their places.
    int64_t rankFrom = 1, rankTo = 1;
};

// Two entrants a < b: a's results against b.
struct SPairing {
    size_t a = 0, b = 0;
    SResults results;
    SPentanomial pairs;
    SPairTable table;  // the same pairs with a's blue and red match apart
    SElo elo;          // side-free, from the table
    SElo side;         // blue's advantage in this pairing
};

// How repeated pairs counted on one map (generated maps of one size together).
enum class ERepeatRule {
    None,   // no pair repeated an earlier one
    Once,   // every repeat was of a side assignment that never gave another match: once each
    All,    // repeats beside pairs that differ on their side assignment: every pair counted
    Mixed,  // both, on different side assignments
};
const char* RepeatRuleName(ERepeatRule rule);

struct SMapRepeats {
    int64_t pairsPlayed = 0, pairsCounted = 0;
    int64_t pairsRepeated = 0;  // pairs with the fingerprints of an earlier pair of their side assignment
    ERepeatRule rule = ERepeatRule::None;
};

struct SReport {
    int64_t planned = 0, played = 0, failed = 0;
    int64_t pairsPlayed = 0;    // pairs whose two matches both count
    int64_t pairsDistinct = 0;  // of them, those the statistics count (the repeat rule applied)
    int64_t pairsRepeated = 0;  // of them, those that repeat an earlier pair of their side assignment
    std::vector<SMapRepeats> mapRepeats;        // [map group]
    std::vector<SStanding> entrants;            // plan order
    std::vector<size_t> order;                  // the standings: by rating (ab: by Elo), then plan order
    int64_t pairsWithFailure = 0;               // pairs played whose failed match counted for nobody
    std::vector<std::vector<SResults>> perMap;  // [map group][entrant]
    std::vector<SPairing> pairings;             // every pair of entrants the plan lets meet
    SPentanomial pairs;                         // ab: the first entrant's counted pairs
    SPairTable table;                           // ab: the same with the sides apart
    SElo scoreElo;                              // ab: the Elo of that mean score (the SPRT's scale)
    SRating side;                               // blue's advantage: ratings' side term, or ab's pairs
    std::optional<SSprt> sprt;                  // ab only
    SSprtReach reach;                           // ab: the elo1 values that would decide already
    std::vector<double> course;                 // ab: the exact LLR after each counted pair
};

// Points of the side in a match (1, 1/2, 0); none when the match counts for nobody: a
// failed match is a loss for the side whose bot took it down, nobody's when that is unknown.
std::optional<double> Points(const SOutcome& outcome, ESide side);

// Decides which pairs count. The pairs of one map and rules with the same entrant on each
// side (a side assignment) that played the same two matches (fingerprints) every time come
// from bots the seed does not vary: their first pair counts, once. Where any pair of the
// side assignment differs, or has no fingerprint, every pair counts, so that a common match
// weighs as often as it happens and a rare one no more. Pairs may come in any order (a
// local run finishes them so); what counts may change with each pair added.
class CPairLedger {
public:
    // A pair whose two matches both count, with the points that Counted() adds up (any
    // side's view, the same for every pair). Each pair once.
    void Add(const SPlan& plan, const SOutcome& first, const SOutcome& second, double firstPoints, double secondPoints);
    // Whether the pair that starts with match `first` counts, as things stand.
    bool Counts(int64_t first) const;
    // For a pair that does not count, the first match of the pair that counts for it.
    std::optional<int64_t> CountedFor(int64_t first) const;
    // The pentanomial of the counted pairs' points.
    const SPentanomial& Counted() const { return counted; }
    // Per map of the plan (not grouped): pairs played, counted and repeated, and the rule.
    std::vector<SMapRepeats> PerMap(const SPlan& plan) const;

private:
    struct SAssignment {
        size_t map = 0;
        int64_t first = -1;  // the first match of its earliest pair
        SRepeatRule rule;
        int64_t repeated = 0;
        SPentanomial all, earliest;
        std::set<std::string> seen;
        bool Once() const { return rule.Once(); }
        const SPentanomial& Counted() const { return Once() ? earliest : all; }
    };
    std::map<std::string, SAssignment> assignments;
    std::map<int64_t, const SAssignment*> pairOf;
    SPentanomial counted;
};

// outcomes[i] is match i's outcome, none while it is not played.
SReport Fold(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes);

// For each match of a pair that the repeat rule leaves out, the index of the match that
// counts for it (the same side of the earlier pair).
std::vector<std::optional<int64_t>> RepeatedMatches(const SPlan& plan,
                                                    const std::vector<std::optional<SOutcome>>& outcomes);

std::string MatchesCsv(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                       const std::filesystem::path& planFolder);
// One line per entrant in standings order, for grades: places, name, source, rating and
// interval, wins, ties, losses, and what befell its bots.
std::string StandingsCsv(const SPlan& plan, const SReport& report);
// What befell one side's bots in a match, in words ("SIGSEGV, 2 exceptions"); empty when nothing did.
std::string TroubleWords(const SBotTrouble& trouble);
std::string SummaryJson(const SPlan& plan, const SReport& report);
std::string StandingsTable(const SPlan& plan, const SReport& report);

// One field of a CSV line, quoted when it holds a comma, a quote or a line break; control
// bytes (a bot's name may hold terminal escapes) become \xNN.
std::string CsvField(const std::string& text);

// Reads every finished outcome of the plan; each outcome file that is there but cannot be
// read goes into `unreadable` (file: why), its match counting as not played.
std::vector<std::optional<SOutcome>> ReadOutcomes(const SPlan& plan, const std::filesystem::path& planFolder,
                                                  std::vector<std::string>* unreadable = nullptr);

// Writes matches.csv, standings.csv, summary.json and report.html (with its viewer pages) into the plan folder;
// false after a clear `error`.
bool WriteReport(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                 const std::filesystem::path& planFolder, const SReport& report, std::string& error);

}  // namespace VK::Tournament

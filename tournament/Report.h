// The outcomes of a plan folded into standings, Elo estimates, ratings and the SPRT, and
// written out as matches.csv, summary.json and the standings table. Statistics count pairs
// (the two matches of one map and seed, sides swapped) whose matches both count, and among
// them only the first of pairs that played out move for move alike.
#pragma once

#include <filesystem>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "Outcome.h"
#include "Plan.h"
#include "Ratings.h"
#include "Sprt.h"
#include "Statistics.h"

namespace VK::Tournament {

struct SStanding {
    SResults results;    // of counted pairs
    int64_t failed = 0;  // failed matches it took part in
    int64_t forfeits = 0;  // matches it lost on time (a bot of its hung, or its side was the slower at the limit)
    SElo elo;            // ab: from the pairs; otherwise against the field it met
    SRating rating;      // round robin and gauntlet: Bradley-Terry
};

// Two entrants a < b: a's results against b.
struct SPairing {
    size_t a = 0, b = 0;
    SResults results;
    SPentanomial pairs;
    SElo elo;
};

struct SReport {
    int64_t planned = 0, played = 0, failed = 0;
    int64_t pairsPlayed = 0;    // pairs whose two matches both count
    int64_t pairsDistinct = 0;  // of them, those that repeat no earlier pair
    std::vector<SStanding> entrants;            // plan order
    std::vector<std::vector<SResults>> perMap;  // [map group][entrant]
    std::vector<SPairing> pairings;             // every pair of entrants the plan lets meet
    SPentanomial pairs;                         // ab: the first entrant's counted pairs
    std::optional<SSprt> sprt;                  // ab only
    std::vector<double> course;                 // ab: the exact LLR after each counted pair
};

// Points of the side in a match (1, 1/2, 0); none when the match counts for nobody: a
// failed match is a loss for the side whose bot took it down, nobody's when that is unknown.
std::optional<double> Points(const SOutcome& outcome, ESide side);

// Remembers the pairs seen: a pair whose matches have the fingerprints of an earlier pair's
// on the same map and rules with the same sides played the same two matches again.
class CPairLedger {
public:
    // The index of the first match of the earlier pair this one repeats; none for the
    // first of its kind (and for a pair without both fingerprints).
    std::optional<int64_t> Repeats(const SPlan& plan, const SOutcome& first, const SOutcome& second);

private:
    std::map<std::string, int64_t> seen;
};

// outcomes[i] is match i's outcome, none while it is not played.
SReport Fold(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes);

std::string MatchesCsv(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                       const std::filesystem::path& planFolder);
std::string SummaryJson(const SPlan& plan, const SReport& report);
std::string StandingsTable(const SPlan& plan, const SReport& report);

// One field of a CSV line, quoted when it holds a comma, a quote or a line break; control
// bytes (a bot's name may hold terminal escapes) become \xNN.
std::string CsvField(const std::string& text);

// Reads every finished outcome of the plan; each outcome file that is there but cannot be
// read goes into `unreadable` (file: why), its match counting as not played.
std::vector<std::optional<SOutcome>> ReadOutcomes(const SPlan& plan, const std::filesystem::path& planFolder,
                                                  std::vector<std::string>* unreadable = nullptr);

// Writes matches.csv, summary.json and report.html (with its viewer pages) into the plan folder;
// false after a clear `error`.
bool WriteReport(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                 const std::filesystem::path& planFolder, const SReport& report, std::string& error);

}  // namespace VK::Tournament

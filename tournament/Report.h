// The outcomes of a plan folded into standings, Elo estimates and the SPRT, and written out
// as matches.csv, summary.json and the standings table.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Outcome.h"
#include "Plan.h"
#include "Statistics.h"

namespace VK::Tournament {

struct SStanding {
    SResults results;
    int64_t failed = 0;  // failed matches it took part in
    SElo elo;
};

struct SReport {
    int64_t planned = 0, played = 0, failed = 0;
    std::vector<SStanding> entrants;               // plan order
    std::vector<std::vector<SResults>> perMap;     // [map][entrant]
    SPentanomial pairs;                            // ab: the first entrant's finished pairs
    std::optional<SSprt> sprt;                     // ab only
};

// Points of the side in a match (1, 1/2, 0); none when the match counts for nobody: a
// failed match is a loss for the side whose bot took it down, nobody's when that is unknown.
std::optional<double> Points(const SOutcome& outcome, ESide side);

// outcomes[i] is match i's outcome, none while it is not played. A failed match counts as
// a loss for the side whose bot took it down, and for nobody when that is unknown.
SReport Fold(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes);

std::string MatchesCsv(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                       const std::filesystem::path& planFolder);
std::string SummaryJson(const SPlan& plan, const SReport& report);
std::string StandingsTable(const SPlan& plan, const SReport& report);

// One field of a CSV line, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

// Reads every finished outcome of the plan.
std::vector<std::optional<SOutcome>> ReadOutcomes(const SPlan& plan, const std::filesystem::path& planFolder);

// Writes matches.csv, summary.json and report.html (with its viewer pages) into the plan folder;
// false after a clear `error`.
bool WriteReport(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                 const std::filesystem::path& planFolder, const SReport& report, std::string& error);

}  // namespace VK::Tournament

// DIR/report.html: the tournament's results as one page opened from the disk, beside
// summary.json. Is: the page's data (the summary, every finished match, the SPRT's course)
// and a viewer page per recorded match, which the page links to. Is not: the statistics;
// it shows the numbers summary.json holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Outcome.h"
#include "Plan.h"

namespace VK::Tournament {

// The page's data as JSON: {"summary": summary.json's object, "matches": [...], and
// "course" (the LLR after each counted pair) when the summary has none of its own}.
std::string ReportPageData(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                           const std::filesystem::path& planFolder, const std::string& summaryJson);

// Writes a viewer page (matches/NNNNNN/viewer.html) for every finished match whose replay
// is newer than its page, then report.html. False after a clear `error`; a replay that
// cannot be read only goes without a page.
bool WriteReportPage(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                     const std::filesystem::path& planFolder, const std::string& summaryJson, std::string& error);

}  // namespace VK::Tournament

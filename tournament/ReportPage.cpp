/*
 * Builds report.html out of summary.json's text and the finished outcomes. WriteReportPage first
 * refreshes a viewer page in each finished match's folder when the plan keeps replays. It then
 * calls ReportPageData, which gathers the parsed summary, one object per finished match and, for
 * an A/B plan whose summary has no SPRT course, a course of its own. ReportPageHtml then inlines
 * that JSON into the page. The viewer pages must come first, because a match gets its "page" link
 * only when its viewer.html is already on disk.
 */
#include "ReportPage.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "ExportJson.h"
#include "LoadedReplay.h"
#include "Match.h"
#include "Report.h"
#include "ReportPageHtml.h"
#include "Statistics.h"
#include "ViewerHtml.h"

namespace VK::Tournament {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* viewerPageName = "viewer.html";

// A match that counts for nobody becomes null, so the page can tell it apart from a loss, which is
// 0.
json PointsJson(const std::optional<double>& points) { return points ? json(*points) : json(nullptr); }

// The LLR after each pair of an A/B test whose two matches both count, in plan order.
json SprtCourse(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes) {
    json course = json::array();
    SPentanomial pairs;
    // A pair is matches 2k and 2k+1, and the loop stops at the shorter of plan and outcomes.
    // Points are always entrant 0's, whichever side it played: if match 4 has blue 0 and match 5
    // has blue 1, entrant 0 is Blue, then Red.
    for (size_t first = 0; first + 1 < plan.matches.size() && first + 1 < outcomes.size(); first += 2) {
        const auto& one = outcomes[first];
        const auto& two = outcomes[first + 1];
        if (!one || !two) continue;
        const ESide firstSide = plan.matches[first].blue == 0 ? ESide::Blue : ESide::Red;
        const ESide secondSide = plan.matches[first + 1].blue == 0 ? ESide::Blue : ESide::Red;
        const auto a = Points(*one, firstSide), b = Points(*two, secondSide);
        // A pair adds nothing unless both matches give points; no repeat rule is applied, so
        // repeated pairs are added as often as they were played.
        if (!a || !b) continue;
        pairs.Add(*a, *b);
        // Each entry is the LLR over all pairs so far, so the course has one value per pair added.
        course.push_back(Sprt(pairs, plan.sprt).llr);
    }
    return course;
}

bool IsOlder(const fs::path& file, const fs::path& than) {
    std::error_code ec;
    const auto page = fs::last_write_time(file, ec);
    // A page whose time cannot be read (most often because it is missing) counts as older, so it
    // gets made.
    if (ec) return true;
    const auto source = fs::last_write_time(than, ec);
    // When the replay's time cannot be read, the page is kept as it is.
    return !ec && page < source;
}

// The match's viewer page, made when missing or older than the replay; false when there
// is no readable replay to make it of.
bool MakeViewerPage(const fs::path& folder) {
    const fs::path replayFile = folder / "replay.vkr";
    const fs::path page = folder / viewerPageName;
    std::error_code ec;
    if (!fs::is_regular_file(replayFile, ec)) return false;
    if (!IsOlder(page, replayFile)) return true;
    const SLoadedReplay replay = LoadReplay(replayFile.string());
    // A replay that fails to load leaves the match without a page; the caller ignores the false.
    if (!replay.error.empty()) return false;
    std::ostringstream exported, html;
    WriteExportJson(replay, exported);
    // The page is written, atomically, only when the viewer HTML was produced.
    return Replay::WriteViewerHtml(html, exported.str()) && WriteFileAtomically(page, html.str());
}

}  // namespace

std::string ReportPageData(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                           const fs::path& planFolder, const std::string& summaryJson) {
    json data;
    // Parsed without exceptions: a malformed summary becomes null instead of failing the whole
    // page.
    json summary = json::parse(summaryJson, nullptr, false);
    data["summary"] = summary.is_discarded() ? json(nullptr) : std::move(summary);
    json matches = json::array();
    const std::vector<std::optional<int64_t>> repeats = RepeatedMatches(plan, outcomes);
    for (const SMatchSpec& match : plan.matches) {
        const auto index = static_cast<size_t>(match.index);
        // Unfinished matches and indices past the outcomes are left out of the list.
        if (index >= outcomes.size() || !outcomes[index]) continue;
        const SOutcome& outcome = *outcomes[index];
        // The folder is relative (empty base), so the link resolves from report.html wherever the
        // plan folder lies.
        const fs::path folder = MatchFolder(fs::path(), match.index);
        std::error_code ec;
        // The link is set only when the page exists now; a replay that could not be read gets
        // null.
        const bool hasPage = fs::is_regular_file(planFolder / folder / viewerPageName, ec);
        matches.push_back(
            {{"index", match.index},
             {"map", plan.maps[match.map].name},
             {"rules", plan.rules[match.rules].name},
             {"seed", match.seed},
             {"blue", match.blue},
             {"red", match.red},
             {"result", ResultName(outcome.result)},
             {"bluePoints", PointsJson(Points(outcome, ESide::Blue))},
             {"cycles", outcome.cycles},
             {"failure", outcome.failure},
             {"forfeit", outcome.forfeit == ESide::None ? json(nullptr) : json(SideName(outcome.forfeit))},
             {"blueBots", TroubleWords(outcome.blueBots)},
             {"redBots", TroubleWords(outcome.redBots)},
             {"repeats", repeats[index] ? json(*repeats[index]) : json(nullptr)},
             {"page", hasPage ? json((folder / viewerPageName).generic_string()) : json(nullptr)}});
    }
    data["matches"] = std::move(matches);
    const json& shown = data["summary"];
    // Each step is checked so that a null or oddly shaped summary does not throw.
    const bool hasCourse = shown.is_object() && shown.contains("sprt") && shown["sprt"].is_object() &&
                           shown["sprt"].contains("course");
    if (plan.mode == EMode::AB && !hasCourse) data["course"] = SprtCourse(plan, outcomes);
    // Invalid UTF-8, such as in a bot's name, is replaced rather than thrown on.
    return data.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool WriteReportPage(const SPlan& plan, const std::vector<std::optional<SOutcome>>& outcomes,
                     const fs::path& planFolder, const std::string& summaryJson, std::string& error) {
    // Only finished matches get a page, and a failure for one match does not stop the rest or the
    // report.
    if (plan.replays) {
        for (const SMatchSpec& match : plan.matches) {
            const auto index = static_cast<size_t>(match.index);
            if (index < outcomes.size() && outcomes[index]) MakeViewerPage(MatchFolder(planFolder, match.index));
        }
    }
    if (!WriteFileAtomically(planFolder / "report.html",
                             ReportPageHtml(ReportPageData(plan, outcomes, planFolder, summaryJson)))) {
        error = "cannot write report.html into " + planFolder.string();
        return false;
    }
    return true;
}

}  // namespace VK::Tournament

/*
 * Turns one SJob into a one-match tournament on disk and plays it. It makes a kit folder under the
 * worker's scratch path, copies in both entrants, writes the map and rules, and runs
 * Tournament::PlayMatch. It then reads the host's files back into an SSubmission, each one
 * size-capped. Names from the job are checked before they reach a path. The kit is deleted on
 * every return after it was made.
 */
#include "MatchKit.h"

#include <algorithm>

#include "FileWrite.h"
#include "Names.h"
#include "Plan.h"

namespace VK::Ladder {

namespace fs = std::filesystem;
using Tournament::SOutcome;

namespace {

// Caps on what is read back: 16 MiB of result, the last 64 KiB of standard error, 512 MiB of
// replay.
constexpr size_t maxResult = 16 << 20, maxErrors = 64 << 10, maxReplay = size_t{512} << 20;

// An outcome with only a failure text set; other fields keep their defaults.
SOutcome Failed(const std::string& why) {
    SOutcome outcome;
    outcome.failure = why;
    return outcome;
}

// The bots' logs of one entrant (FILE.log for each of its copies), one after another.
std::string SideLog(const fs::path& logs, const std::string& entrant, const std::string& extension, int32_t copies) {
    // Reads files named like "alpha-1.so.log", "alpha-2.so.log" for copies 1..copies. It skips
    // missing or empty ones, and puts a "== file ==" header before each only when there are
    // several copies. Past maxSideLog the text is cut and a note appended, so the result may be a
    // few bytes over the cap.
    std::string joined;
    for (int32_t copy = 1; copy <= copies; ++copy) {
        const std::string file = entrant + "-" + std::to_string(copy) + extension;
        const auto text = ReadFileBounded(logs / (file + ".log"), maxSideLog);
        if (!text || text->empty()) continue;
        if (copies > 1) joined += "== " + file + " ==\n";
        joined += *text;
        if (joined.size() >= maxSideLog) {
            joined.resize(maxSideLog);
            joined += "\n[log cut at " + std::to_string(maxSideLog) + " bytes]\n";
            break;
        }
    }
    return joined;
}

}  // namespace

SSubmission PlayJob(const SJob& job, const fs::path& blueFile, const fs::path& redFile, const fs::path& work,
                    const Tournament::SProgramFiles& programs) {
    SSubmission submission;
    // Names come from the server; whatever they hold, they make no path here.
    const std::string blueName = IsValidName(job.blue.name) ? job.blue.name : "blue";
    // Two sides with the same name would share one file in entrants/, so "alpha" against "alpha"
    // plays as "alpha" and "alpha-red".
    std::string redName = IsValidName(job.red.name) ? job.red.name : "red";
    if (redName == blueName) redName += "-red";
    const std::string blueExtension = job.blue.kind == "py" ? ".py" : ".so";
    const std::string redExtension = job.red.kind == "py" ? ".py" : ".so";
    int32_t width = 0, height = 0;
    // A generated map is named from its size and seed, e.g. 64x48 with seed 7 becomes
    // "gen-64x48-7"; other names are kept only when valid.
    const std::string mapName =
        ParseGeneratedMap(job.mapName, width, height)
            ? "gen-" + std::to_string(width) + "x" + std::to_string(height) + "-" + std::to_string(job.seed)
            : (IsValidName(job.mapName) ? job.mapName : "map");
    const std::string rulesName = IsValidName(job.rulesName) ? job.rulesName : "rules";

    const fs::path kit = work / ("match-" + std::to_string(job.match));
    std::error_code ec;
    // Clears leftovers of an earlier run of the same match id before laying the kit out again.
    fs::remove_all(kit, ec);
    for (const char* folder : {"entrants", "maps", "rules"}) fs::create_directories(kit / folder, ec);
    std::string error;
    if (!ec) fs::copy_file(blueFile, kit / "entrants" / (blueName + blueExtension), ec);
    if (!ec) fs::copy_file(redFile, kit / "entrants" / (redName + redExtension), ec);
    if (ec || !WriteDurably(kit / "maps" / (mapName + ".cfg"), job.mapText, error) ||
        !WriteDurably(kit / "rules" / (rulesName + ".cfg"), job.rulesText, error)) {
        // Reports whichever error stopped preparation: a filesystem code if set, else the write
        // error text.
        submission.outcome = Failed("cannot prepare the match: " + (ec ? ec.message() : error));
        fs::remove_all(kit, ec);
        return submission;
    }

    Tournament::SPlan plan;
    plan.mode = Tournament::EMode::RoundRobin;
    plan.entrants = {
        {blueName, (kit / "entrants" / (blueName + blueExtension)).string(), job.teamSize, job.blue.sha256},
        {redName, (kit / "entrants" / (redName + redExtension)).string(), job.teamSize, job.red.sha256}};
    plan.maps = {{mapName, "maps/" + mapName + ".cfg", ""}};
    plan.rules = {{rulesName, "rules/" + rulesName + ".cfg", ""}};
    plan.cycleLimit = job.cycleLimit;
    plan.matchTimeout = job.matchTimeout;
    plan.botTimeLimit = job.botTimeLimit;
    plan.botMemoryLimit = job.botMemoryLimit;
    plan.sandbox = true;
    plan.replays = true;
    plan.botLogs = true;
    plan.matches = {{0, 0, 0, job.seed, 0, 1}};
    submission.outcome = Tournament::PlayMatch(plan, kit, 0, programs);

    // The host and every bot of the match are gone: its files are what the host left.
    const fs::path folder = Tournament::MatchFolder(kit, 0);
    submission.result = ReadFileBounded(folder / "result.json", maxResult).value_or("");
    // Standard error is read up to 1 GiB and only its tail kept, since the end is where a crash
    // shows.
    auto errors = ReadFileBounded(folder / "stderr.log", size_t{1} << 30).value_or("");
    if (errors.size() > maxErrors) errors = errors.substr(errors.size() - maxErrors);
    submission.errors = errors;
    submission.replay = ReadFileBounded(folder / "replay.vkr", maxReplay).value_or("");
    submission.blueLog = SideLog(folder / "logs", blueName, blueExtension, job.teamSize);
    submission.redLog = SideLog(folder / "logs", redName, redExtension, job.teamSize);
    // Everything needed was copied into the submission, so the kit is deleted; errors from the
    // removal are ignored.
    fs::remove_all(kit, ec);
    return submission;
}

}  // namespace VK::Ladder

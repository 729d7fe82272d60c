// The match list of a tournament and everything a match needs to be played anywhere: the
// entrants, maps and rules copied into the output folder, and the settings of every match.
// Written once as DIR/plan.json; run-one, merge and resumed runs read it back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Sprt.h"

namespace VK::Tournament {

enum class EMode { AB, RoundRobin, Gauntlet };

struct SEntrant {
    std::string name;    // unique within the plan; also the stem of its copy
    std::string source;  // the library it was copied from, as given
    int32_t copies = 1;  // bots per team
    std::string sha256;  // of the library when the plan was made; empty in older plans
    std::string label = {};  // the name it is shown by (NAME= on the command line); empty: `name`

    // What the standings, the files of results and the report call it; never part of a path.
    const std::string& Shown() const { return label.empty() ? name : label; }
};

// The ending of an entrant's copies: ".py" for a Python bot, else ".so".
std::string EntrantExtension(const SEntrant& entrant);

struct SNamedFile {
    std::string name;  // "duel", "default": what matches.csv shows
    std::string file;  // relative to the plan folder
    std::string group;  // maps generated from one size: the per-map row they share ("gen-32x24")
};

struct SMatchSpec {
    int64_t index = 0;
    size_t map = 0, rules = 0;  // indices into the plan's lists
    uint32_t seed = 0;
    size_t blue = 0, red = 0;   // entrant indices
};

struct SPlan {
    EMode mode = EMode::AB;
    std::vector<SEntrant> entrants;
    std::vector<SNamedFile> maps, rules;
    int32_t cycleLimit = 2000;
    bool sharedTime = false;
    bool replays = true;
    int32_t matchTimeout = 600;  // wall-clock seconds per match
    bool sandbox = true;         // every bot in a contained process of its own
    int32_t botTimeLimit = 1000; // milliseconds per call, with the sandbox
    int32_t botMemoryLimit = 0;  // megabytes per bot, with the sandbox; 0: the host's default
    bool botLogs = false;        // each bot's output to logs/FILE.log in the match folder (not in plan.json)
    SSprtSettings sprt;
    // Matches come in pairs (2k, 2k + 1): one map and seed, sides swapped.
    std::vector<SMatchSpec> matches;
};

// What the command line asks for, before anything is copied.
struct SPlanRequest {
    EMode mode = EMode::AB;
    std::vector<std::string> entrants;                              // "[NAME=]path[:copies]"
    std::vector<std::string> maps = {"duel"}, rules = {"default"};  // a map may be "gen:WxH"
    uint32_t firstSeed = 1, lastSeed = 10;
    int32_t cycleLimit = 2000;
    bool sharedTime = false;
    bool replays = true;
    int32_t matchTimeout = 600;
    bool sandbox = true;
    int32_t botTimeLimit = 1000;
    int32_t botMemoryLimit = 0;
    SSprtSettings sprt;
};

const char* ModeName(EMode mode);
std::optional<EMode> ParseMode(const std::string& name);

// Checks the request, copies entrants, maps and rules into `folder` (created) unless
// `copyFiles` is false, and lays out the matches. Maps and rules are found by name in
// `arena` or taken as paths; a map "gen:WxH" is one map generated per seed
// (maps/gen-WxH-SEED.cfg), played by every pair of that seed. An empty optional after one
// clear line in `error`.
std::optional<SPlan> MakePlan(const SPlanRequest& request, const std::filesystem::path& arena,
                              const std::filesystem::path& folder, bool copyFiles, std::string& error);

// The plan as JSON text, and back; a file that is no plan gives a clear `error`.
std::string PlanJson(const SPlan& plan);
std::optional<SPlan> ParsePlan(const std::string& text, std::string& error);
std::optional<SPlan> ReadPlan(const std::filesystem::path& folder, std::string& error);
bool WritePlan(const SPlan& plan, const std::filesystem::path& folder, std::string& error);

// The entrants whose library no longer has the SHA-256 the plan recorded (or cannot be
// read), as "NAME (PATH)"; `copies` checks the plan folder's copies, else the sources.
std::vector<std::string> ChangedEntrants(const SPlan& plan, const std::filesystem::path& folder, bool copies);

// Writes `text` to `file` through a temporary beside it, so readers never see half a file.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text);
// None for a file that is missing, not a regular file, or longer than `limit` bytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, size_t limit = size_t{1} << 31);

}  // namespace VK::Tournament

// The ladder's settings file, DIR/ladder.cfg: one key, one space and a value a line, as
// config.cfg. Written with the defaults below when the folder is new; read at start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace VK::Ladder {

struct SSettings {
    std::vector<std::string> maps = {"gen:32x24"};  // gen:WxH (a fresh map per pair) or map names
    std::string rules = "default";
    int32_t cycleLimit = 2000;
    int32_t teamSize = 1;         // bots of each entrant per team
    int32_t botTimeLimit = 1000;  // ms per call
    int32_t botMemoryLimit = 0;   // MB per bot; 0: the host's default
    int32_t matchTimeout = 600;   // wall-clock seconds per match
    int32_t placementPairs = 5;   // pairs a new version plays first; provisional until then
    int32_t leaseSeconds = 60;    // a claim not renewed for this long goes to another worker
    std::string qualifyMap = "gen:16x12";
    int32_t qualifyCycleLimit = 300;
    int64_t uploadLimit = 16 << 20;  // bytes of one bot file
    int32_t historyEvery = 1;        // a rating history point per version every N pairs it played
    int32_t uploadsPerHour = 20;     // new versions a user (not an admin) may upload in an hour
    // Seeds of the pairs' matches: any 32-bit value when both are 0, else drawn from
    // first..last (to play the maps and seeds of a tournament, say).
    uint32_t firstSeed = 0, lastSeed = 0;
};

// The file's text for these settings (the defaults when written for a new folder).
std::string SettingsText(const SSettings& settings);

// Parses the file's text; none after one line in `error` naming the line.
std::optional<SSettings> ParseSettings(const std::string& text, std::string& error);

// Reads DIR/ladder.cfg, writing the defaults first when there is none.
std::optional<SSettings> LoadSettings(const std::filesystem::path& folder, std::string& error);

// "gen:WxH" -> width, height; false for a named map.
bool ParseGeneratedMap(const std::string& map, int32_t& width, int32_t& height);

}  // namespace VK::Ladder

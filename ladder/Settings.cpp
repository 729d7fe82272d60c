/*
 * Turns SSettings into the settings file's text and back. ParseSettings maps each key to a setter
 * that checks the value and writes one field of a default-constructed SSettings. Keys missing from
 * the file therefore keep their defaults, and a later line for a key overrides an earlier one.
 * LoadSettings writes the default text when the file is absent, then reads and parses it like any
 * other, so a new folder and an existing one take the same path.
 */
#include "Settings.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>

#include "FileWrite.h"
#include "MapGenerator.h"
#include "Names.h"

namespace VK::Ladder {

namespace {

// The whole text must be consumed and lie within low..high inclusive. "12x", " 12" and "+5" all
// fail, because from_chars takes no leading space or plus sign.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// The parsed size is discarded, since only the form of the name matters here.
bool IsMapName(const std::string& map) {
    int32_t width = 0, height = 0;
    return ParseGeneratedMap(map, width, height) || IsValidName(map);
}

}  // namespace

bool ParseGeneratedMap(const std::string& map, int32_t& width, int32_t& height) {
    // The text after the four-character prefix is the size, e.g. "32x24".
    if (!map.starts_with("gen:")) return false;
    return MapGen::ParseSize(map.substr(4), width, height);
}

std::string SettingsText(const SSettings& s) {
    std::ostringstream out;
    std::string maps;
    // The list is joined with commas, which the Maps setter splits again when the file is read.
    for (const std::string& map : s.maps) maps += (maps.empty() ? "" : ",") + map;
    out << "# varnok-ladder settings: one key, one space, a value per line. Read when the server starts.\n"
        << "# Maps: comma-separated; gen:WxH is a map generated from a fresh seed for every pair,\n"
        << "# other names are maps of the arena beside the program (Maps/NAME.cfg).\n"
        << "Maps " << maps << "\n"
        << "Rules " << s.rules << "\n"
        << "CycleLimit " << s.cycleLimit << "\n"
        << "TeamSize " << s.teamSize << "\n"
        << "BotTimeLimit " << s.botTimeLimit << "\n"
        << "BotMemoryLimit " << s.botMemoryLimit << "\n"
        << "MatchTimeout " << s.matchTimeout << "\n"
        << "PlacementPairs " << s.placementPairs << "\n"
        << "LeaseSeconds " << s.leaseSeconds << "\n"
        << "QualifyMap " << s.qualifyMap << "\n"
        << "QualifyCycleLimit " << s.qualifyCycleLimit << "\n"
        << "UploadLimit " << s.uploadLimit << "\n"
        << "HistoryEvery " << s.historyEvery << "\n"
        << "UploadsPerHour " << s.uploadsPerHour << "\n"
        << "# Seeds FIRST-LAST: the pairs' seeds from this range, in turn (default: any)\n";
    // Seeds is left out when both are 0, the default for any seed, so reading the file back also
    // leaves both at 0.
    if (s.firstSeed != 0 || s.lastSeed != 0) out << "Seeds " << s.firstSeed << "-" << s.lastSeed << "\n";
    return out.str();
}

std::optional<SSettings> ParseSettings(const std::string& text, std::string& error) {
    SSettings s;
    using Setter = std::function<bool(const std::string&)>;
    // Each setter keeps a reference to a field of `s`. Every range given below fits the type of
    // its field, so the cast keeps the parsed value.
    auto integer = [](auto& field, int64_t low, int64_t high) {
        return Setter([&field, low, high](const std::string& value) {
            int64_t parsed = 0;
            if (!ParseInt(value, low, high, parsed)) return false;
            field = static_cast<std::remove_reference_t<decltype(field)>>(parsed);
            return true;
        });
    };
    const std::map<std::string, Setter> keys = {
        {"Maps",
         [&](const std::string& value) {
             // Clearing first makes the file's list replace the default list instead of adding to
             // it. An empty value yields no maps and is rejected.
             s.maps.clear();
             std::istringstream list(value);
             for (std::string map; std::getline(list, map, ',');) {
                 if (!IsMapName(map)) return false;
                 s.maps.push_back(map);
             }
             return !s.maps.empty();
         }},
        {"Rules", [&](const std::string& value) { return IsValidName(value) && (s.rules = value, true); }},
        {"CycleLimit", integer(s.cycleLimit, 1, 1000000)},
        {"TeamSize", integer(s.teamSize, 1, 64)},
        {"BotTimeLimit", integer(s.botTimeLimit, 1, 600000)},
        {"BotMemoryLimit", integer(s.botMemoryLimit, 0, 1 << 20)},
        {"MatchTimeout", integer(s.matchTimeout, 1, 86400)},
        {"PlacementPairs", integer(s.placementPairs, 0, 1000)},
        {"LeaseSeconds", integer(s.leaseSeconds, 1, 86400)},
        {"QualifyMap", [&](const std::string& value) { return IsMapName(value) && (s.qualifyMap = value, true); }},
        {"QualifyCycleLimit", integer(s.qualifyCycleLimit, 1, 1000000)},
        {"UploadLimit", integer(s.uploadLimit, 1, int64_t{1} << 30)},
        {"HistoryEvery", integer(s.historyEvery, 1, 1000000)},
        {"UploadsPerHour", integer(s.uploadsPerHour, 1, 1000000)},
        {"Seeds",
         [&](const std::string& value) {
             const size_t dash = value.find('-');
             int64_t first = 0, last = 0;
             // E.g. "10-20" gives 10..20. "20-10" fails because the last seed's lower bound is the
             // first seed, and "-5" fails on the empty first part.
             if (dash == std::string::npos || !ParseInt(value.substr(0, dash), 0, UINT32_MAX, first) ||
                 !ParseInt(value.substr(dash + 1), first, UINT32_MAX, last))
                 return false;
             s.firstSeed = static_cast<uint32_t>(first);
             s.lastSeed = static_cast<uint32_t>(last);
             return true;
         }},
    };
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // A trailing CR is dropped, so a file with CRLF line endings parses the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Only the first space splits the line, and the value is everything after it. A line with
        // no space gets an empty value, which every setter above rejects.
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        const auto setter = keys.find(key);
        // Parsing stops at the first bad line, and that line's number goes into the message.
        if (setter == keys.end())
            return error = "line " + std::to_string(number) + ": unknown key " + key, std::nullopt;
        if (!setter->second(value))
            return error = "line " + std::to_string(number) + ": " + key + " cannot be " + value, std::nullopt;
    }
    return s;
}

std::optional<SSettings> LoadSettings(const std::filesystem::path& folder, std::string& error) {
    const auto file = folder / "ladder.cfg";
    std::error_code ec;
    // A failed existence check counts as no file, so the defaults are written. If that write
    // fails, WriteDurably has already filled `error`.
    if (!std::filesystem::exists(file, ec) && !WriteDurably(file, SettingsText(SSettings{}), error))
        return std::nullopt;
    // The file is read only up to 1 MiB.
    const auto text = ReadFileBounded(file, 1 << 20);
    if (!text) return error = "cannot read " + file.string(), std::nullopt;
    auto settings = ParseSettings(*text, error);
    if (!settings) error = file.string() + ", " + error;
    return settings;
}

}  // namespace VK::Ladder

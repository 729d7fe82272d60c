/*
 * Builds the match's map from a map file: ChooseMapFile picks one ".cfg" file, ReadHeader takes
 * the sizes and id, and ReadGrid fills the cells and the two teams' spawn lists. ReadMapFile keeps
 * the order header, size checks, allocation, grid, and returns null at the first step that fails.
 * DetectMap adds the choice report and passes every result, null included, to ReportMapProblems.
 */
#include "MapFileReader.h"

#include <iostream>
#include <new>

#include "Exchange.h"
#include "setup/SetupDiagnostics.h"
#include "Candidates.h"
#include "ConfigKeys.h"
#include "KeyValueReader.h"

namespace VK {

namespace {

// Returns the empty string only when the directory lists no candidate.
std::string ChooseMapFile(const std::string& directory, const std::string& name) {
    std::cout << "\nDetecting maps...\n";
    // The last map file is the fallback; the first whose path names the map wins.
    std::string choice;
    const std::vector<std::string> candidates = ListCandidates(directory, ".cfg");
    for (const std::string& path : candidates) {
        choice = path;
        // Without a match the loop ends on the last candidate, which stays chosen.
        if (OccursPastStart(path, name)) break;
    }
    ReportChoice(ConfigKeyName(EConfigKey::map), name, choice, candidates);
    return choice;
}

bool ReadHeader(CKeyValueReader& reader, SMap& map) {
    std::string key, value;
    // Exactly three pairs are read, whatever their keys: an unknown or repeated key uses up one of
    // them.
    for (int pair = 0; pair < 3; ++pair) {
        if (!reader.ReadKeyValue(key, value)) return false;
        if (key == "Width") map.width = ConvertNumber(value);
        else if (key == "Height") map.height = ConvertNumber(value);
        else if (key == "Id") map.id = ConvertNumber(value);
    }
    return true;
}

void ReadGrid(CKeyValueReader& reader, SMap& map) {
    std::string token;
    for (int32_t y = 0; y < map.height; ++y) {
        for (int32_t x = 0; x < map.width; ++x) {
            // A grid cut short is not an error: the cells not read stay floor.
            const char delimiter = x < map.width - 1 ? ' ' : '\n';
            if (!reader.ReadToken(token, delimiter)) return;
            const char first = token.empty() ? '\0' : token[0];
            // Row-major: with Width 3, the cell x 2, y 1 is at index 1 * 3 + 2 = 5.
            uint32_t& cell = map.cells[int64_t{y} * map.width + x];
            if (first == 'X') cell = CELL_WALL;
            else if (first == 'B') map.blueSpawns.push_back({x, y});
            else if (first == 'R') map.redSpawns.push_back({x, y});
        }
    }
}

}  // namespace

std::unique_ptr<SMap> ReadMapFile(const std::string& path) {
    CKeyValueReader reader(path);
    auto map = std::make_unique<SMap>();
    if (!ReadHeader(reader, *map)) return nullptr;
    // The first line after the header.
    map->gridLine = reader.Line() + 1;
    if (map->width < 1 || map->height < 1) return nullptr;
    // Checked before allocating, so an oversized header allocates nothing.
    if (map->CellCount() > maxMapCells) return nullptr;
    map->cells.reset(new (std::nothrow) uint32_t[map->CellCount()]());
    if (!map->cells) return nullptr;
    ReadGrid(reader, *map);
    map->file = path;
    return map;
}

std::unique_ptr<SMap> DetectMap(const std::string& directory, const std::string& name) {
    const std::string choice = ChooseMapFile(directory, name);
    if (choice.empty()) return nullptr;
    std::cout << "\nUsing map : " << choice << "\n";
    auto map = ReadMapFile(choice);
    ReportMapProblems(choice, map.get());
    return map;
}

}  // namespace VK

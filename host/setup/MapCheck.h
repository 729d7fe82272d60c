// Checks a map file for the mistakes the map reader forgives in silence: rows longer or
// shorter than Width, a row count other than Height, tokens that are not cells, a team
// without spawn points, spawn points walled off from every enemy spawn. The map itself is
// read by the host's own reader (ReadMapFile), so the checks see what a match would play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/Map.h"

namespace VK {

struct SMapProblem {
    int64_t line = 0;  // 1-based line of the file
    std::string text;
};

// The problems of the map file at path; `map` is ReadMapFile's result for it (null: not a map).
std::vector<SMapProblem> CheckMap(const std::string& path, const SMap* map);

// "path:line: text" for each problem (at most `limit`, then a count of the rest).
void PrintMapProblems(std::ostream& out, const std::string& path, const std::vector<SMapProblem>& problems, size_t limit);

// The map as the host reads it, one character a cell (# wall, . floor, B and R spawns),
// cut to the given size.
std::string MapPreview(const SMap& map, int32_t maxColumns, int32_t maxRows);

}  // namespace VK

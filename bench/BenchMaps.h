// The grids the benchmarks run on: open fields and mazes, made in memory.
// Is: cell words as the exchange record carries them, and a host map with spawn points.
// Is not: a map file reader; the benchmarks never touch the disk for their maps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "setup/MapFileReader.h"

namespace VK::Bench {

// Cell words of one grid, row-major; its free corners for a long search.
struct SGrid {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> cells;
    SPoint start;  // top-left free cell
    SPoint goal;   // bottom-right free cell
};

// A field walled only around its edge.
SGrid MakeOpenGrid(int32_t width, int32_t height);

// A perfect maze (one way between any two free cells) inside walls, fixed by its seed,
// with corridors one cell wide.
SGrid MakeMazeGrid(int32_t width, int32_t height);

// A host map of the grid with spawnsPerTeam blue spawn points from the top-left and as many
// red ones from the bottom-right, on free cells.
std::unique_ptr<SMap> MakeHostMap(const SGrid& grid, int32_t spawnsPerTeam);

}  // namespace VK::Bench

// The arena grid the match plays on, with the spawn points of both teams, and the compass
// of the exchange record. Is not: the map file reader (setup/MapFileReader.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VK {

struct SPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const SPoint&) const = default;
};

// The first four fields mirror the exchange record's map header.
struct SMap {
    int32_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint32_t[]> cells;  // width x height, row-major
    std::vector<SPoint> blueSpawns;     // cells marked "B", in file order
    std::vector<SPoint> redSpawns;      // cells marked "R", in file order
    int64_t gridLine = 0;               // the file line where the grid starts (map checks)
    std::string file;                   // the path it was read from

    uint32_t outsideCell = 0xFFFFFFFFu;  // what CellAt gives outside the map

    int64_t CellCount() const { return int64_t{width} * height; }
    // True when (x, y) is a cell of the map.
    bool IsInside(int64_t x, int64_t y) const;
    // The cell (x, y); outside the map a dummy with every bit set. Callers test bounds first
    // with IsInside; the dummy is a guard only.
    uint32_t& CellAt(int32_t x, int32_t y);
};

// Largest map accepted: 4096 x 4096 cells (64 MiB of cells, twice over with the copy the
// plug-ins see).
constexpr int64_t maxMapCells = 16777216;

// The facing bit of (dx, dy) in DIRECTIONS, 0 for no facing.
uint32_t FacingBit(int32_t dx, int32_t dy);

}  // namespace VK

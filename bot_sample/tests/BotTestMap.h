// A small map and exchange record for bot tests, drawn as rows of characters:
// '.' floor, 'X' wall, 'B' blue bot, 'R' red bot, 'G' grenade, 'D' corpse. Facing bits and
// other flags are added with Add. Not a simulation: nothing moves unless a test moves it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Exchange.h"

namespace BotTest {

class CTestMap {
public:
    explicit CTestMap(const std::vector<std::string>& rows)
        : width(static_cast<int32_t>(rows.empty() ? 0 : rows[0].size())),
          height(static_cast<int32_t>(rows.size())),
          cells(static_cast<size_t>(width) * height, 0) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) cells[Index(x, y)] = CellOf(rows[y][x]);
        }
    }

    int32_t& At(int32_t x, int32_t y) { return cells[Index(x, y)]; }
    void Add(int32_t x, int32_t y, int32_t flags) { At(x, y) |= flags; }

    // A record as the host fills it for `command`, with this map in its header.
    SExchange Record(int32_t command, int32_t a0 = 0, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0) {
        SExchange record;
        std::memset(&record, 0, sizeof record);
        record.command = command;
        record.mapId = 1;
        record.width = width;
        record.height = height;
        record.cells = cells.data();
        record.args[0] = a0;
        record.args[1] = a1;
        record.args[2] = a2;
        record.args[3] = a3;
        return record;
    }

    const int32_t width;
    const int32_t height;

private:
    size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * width + x; }

    static int32_t CellOf(char c) {
        switch (c) {
        case 'X': return CELL_WALL;
        case 'B': return CELL_BLUE;
        case 'R': return CELL_RED;
        case 'G': return CELL_GRENADE;
        case 'D': return CELL_DEAD;
        default: return 0;
        }
    }

    std::vector<int32_t> cells;
};

}  // namespace BotTest

// The match's view of its map: cells by coordinates, bounds, and facings as cell bits.
#include "Map.h"

#include "Game.h"

namespace VK {

uint32_t FacingBit(int32_t dx, int32_t dy) {
    for (int i = 0; i < 8; ++i)
        if (DIRECTIONS[i][0] == dx && DIRECTIONS[i][1] == dy) return 1u << i;
    return 0;
}

bool CGame::IsInside(int64_t x, int64_t y) const {
    return map && x >= 0 && y >= 0 && x < map->width && y < map->height;
}

uint32_t& CGame::CellAt(int32_t x, int32_t y) {
    if (!IsInside(x, y)) {
        // A guard only: every caller tests bounds first. Reset in case one wrote to it.
        dummyCell = 0xFFFFFFFFu;
        return dummyCell;
    }
    return map->cells[int64_t{y} * map->width + x];
}

}  // namespace VK

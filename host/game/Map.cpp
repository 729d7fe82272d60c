// The map's cells by coordinates and its bounds, and facings as cell bits.
#include "Map.h"

#include "Exchange.h"

namespace VK {

uint32_t FacingBit(int32_t dx, int32_t dy) {
    for (int i = 0; i < 8; ++i)
        if (DIRECTIONS[i][0] == dx && DIRECTIONS[i][1] == dy) return 1u << i;
    return 0;
}

bool SMap::IsInside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }

uint32_t& SMap::CellAt(int32_t x, int32_t y) {
    if (!IsInside(x, y)) {
        // A guard only: every caller tests bounds first. Reset in case one wrote to it.
        outsideCell = 0xFFFFFFFFu;
        return outsideCell;
    }
    return cells[int64_t{y} * width + x];
}

}  // namespace VK

#include "Frame.h"

#include <cstddef>

namespace tessaline {

char CellCharacter(int32_t cell) {
    if (cell & CELL_BLUE) return 'B';
    if (cell & CELL_RED) return 'R';
    if (cell & CELL_WALL) return '#';
    if (cell & CELL_SHOT) return '.';
    if (cell & CELL_GRENADE) return 'g';
    if (cell & CELL_DEAD) return '@';
    return ' ';
}

void AppendFramedMap(std::string& out, const SMapView& map, std::string_view lineEnd) {
    const bool drawable = map.cells && map.width > 0 && map.height > 0;
    const std::size_t width = drawable ? static_cast<std::size_t>(map.width) : 0;
    const std::size_t height = drawable ? static_cast<std::size_t>(map.height) : 0;
    const std::string border(width + 2, '#');
    out.reserve(out.size() + (height + 3) * (width + 2 + lineEnd.size()));

    out += border;
    out += lineEnd;
    for (std::size_t y = 0; y < height; ++y) {
        const int32_t* row = map.cells + y * width;
        out += '#';
        for (std::size_t x = 0; x < width; ++x) out += CellCharacter(row[x]);
        out += '#';
        out += lineEnd;
    }
    out += border;
    out += lineEnd;
    out += lineEnd;
}

}  // namespace tessaline

#include "Frame.h"

#include <array>
#include <cstddef>

namespace tessaline {

namespace {

constexpr char Character(int32_t cell) {
    // A followed bot's cell holds one team; a cell with every bit set is no bot's.
    const bool oneTeam = ((cell & CELL_BLUE) != 0) != ((cell & CELL_RED) != 0);
    if ((cell & CELL_FOLLOWED) && oneTeam) return '*';
    if (cell & CELL_BLUE) return 'B';
    if (cell & CELL_RED) return 'R';
    if (cell & CELL_WALL) return '#';
    if (cell & CELL_SHOT) return '.';
    if (cell & CELL_GRENADE) return 'g';
    if (cell & CELL_DEAD) return '@';
    return ' ';
}

// Only the seven flags from CELL_WALL (0x100) to CELL_FOLLOWED (0x4000) choose the
// character: a table of their combinations spares the per-cell loop of every frame its branches.
constexpr int flagShift = 8;
constexpr uint32_t flagMask = 0x7F;
static_assert(((CELL_WALL | CELL_BLUE | CELL_RED | CELL_DEAD | CELL_GRENADE | CELL_SHOT | CELL_FOLLOWED) >> flagShift) ==
              flagMask);

constexpr std::array<char, flagMask + 1> characters = [] {
    std::array<char, flagMask + 1> table{};
    for (uint32_t flags = 0; flags <= flagMask; ++flags)
        table[flags] = Character(static_cast<int32_t>(flags << flagShift));
    return table;
}();

}  // namespace

char CellCharacter(int32_t cell) { return characters[(static_cast<uint32_t>(cell) >> flagShift) & flagMask]; }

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
        // Grown once per row and filled in place, not appended to character by character.
        const std::size_t start = out.size();
        out.resize(start + width + 2);
        char* line = out.data() + start;
        line[0] = '#';
        for (std::size_t x = 0; x < width; ++x) line[x + 1] = CellCharacter(row[x]);
        line[width + 1] = '#';
        out += lineEnd;
    }
    out += border;
    out += lineEnd;
    out += lineEnd;
}

}  // namespace tessaline

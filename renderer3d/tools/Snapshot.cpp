// Draws one frame of a match in progress on a map of the arena and writes it as a PNG:
// the picture of the 3D renderer in the README.
//   lumivane_snapshot <arena directory> <map file, relative to it> <output PNG>
// Needs a display (xvfb-run will do).
#include "GlCapture.h"
#include "setup/Map.h"

#include <Exchange.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Bots, the dead, a grenade and a shot's trail, as a match on the courtyard map may show
// them a few turns in. Cells outside the map are left out.
void Populate(std::vector<int32_t>& cells, int32_t width, int32_t height) {
    auto put = [&](int32_t x, int32_t y, int32_t flags) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            cells[size_t(y) * size_t(width) + size_t(x)] |= flags;
        }
    };
    put(6, 3, CELL_BLUE | 0x10);
    put(10, 9, CELL_BLUE | 0x08);
    put(4, 15, CELL_BLUE | 0x10);
    put(2, 20, CELL_DEAD);
    put(25, 5, CELL_RED | 0x01);
    put(20, 9, CELL_RED | 0x80);
    put(27, 15, CELL_RED | 0x80);
    put(26, 21, CELL_RED | 0x02);
    for (int32_t x = 11; x <= 16; ++x) {
        put(x, 9, CELL_SHOT);
    }
    put(17, 13, CELL_GRENADE);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: lumivane_snapshot <arena directory> <map file> <output PNG>\n");
        return 2;
    }
    const std::string output = std::filesystem::absolute(argv[3]).string();
    std::error_code failed;
    std::filesystem::current_path(argv[1], failed);
    if (failed) {
        std::fprintf(stderr, "lumivane_snapshot: no directory %s\n", argv[1]);
        return 1;
    }
    const auto map = VK::ReadMap(argv[2]);
    if (!map) {
        std::fprintf(stderr, "lumivane_snapshot: %s is not a map\n", argv[2]);
        return 1;
    }
    std::vector<int32_t> cells(map->cells.get(), map->cells.get() + map->CellCount());
    Populate(cells, map->width, map->height);

    tuk::device::GlImage image;
    {
        tuk::testing::ArenaCapture capture;
        if (!capture.HasDevice()) {
            return 1;
        }
        for (int frame = 0; frame < 3; ++frame) {
            capture.Frame(map->width, map->height, cells);
        }
        image = capture.Stop();
    }
    if (!tuk::testing::WritePng(image, output.c_str())) {
        std::fprintf(stderr, "lumivane_snapshot: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

// Draws one frame of a match in progress on a map of the arena and writes it as a PNG:
// the picture of the 3D renderer in the README.
//   lumivane_snapshot <arena directory> <map file, relative to it> <output PNG>
// Needs a display (xvfb-run will do).
#include "GlCapture.h"
#include "setup/MapFileReader.h"

#include <Exchange.h>

#include <cstdio>
#include <filesystem>
#include <string>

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
    const auto map = VK::ReadMapFile(argv[2]);
    if (!map) {
        std::fprintf(stderr, "lumivane_snapshot: %s is not a map\n", argv[2]);
        return 1;
    }
    std::vector<int32_t> cells(map->cells.get(), map->cells.get() + map->CellCount());
    tuk::testing::PopulateSnapshot(cells, map->width, map->height);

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

// Any map file: either rejected or a grid within the size limit whose cells are floor or
// wall and whose spawn points lie inside it. The map checker reads it too, without fault.
#include <cstdlib>

#include "Exchange.h"
#include "FuzzFile.h"
#include "setup/MapCheck.h"
#include "setup/MapFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = VK::Fuzz::WriteInput(data, size);
    const auto map = VK::ReadMapFile(path);
    VK::CheckMap(path, map.get());
    if (!map) return 0;
    VK::MapPreview(*map, 64, 24);
    if (map->width < 1 || map->height < 1 || map->CellCount() > VK::maxMapCells) std::abort();
    for (int64_t i = 0; i < map->CellCount(); ++i)
        if (map->cells[i] != 0 && map->cells[i] != CELL_WALL) std::abort();
    for (const auto* spawns : {&map->blueSpawns, &map->redSpawns})
        for (const VK::SPoint& p : *spawns)
            if (p.x < 0 || p.y < 0 || p.x >= map->width || p.y >= map->height || map->cells[p.y * map->width + p.x])
                std::abort();
    return 0;
}

#include "BenchMaps.h"

#include <random>
#include <stdexcept>
#include <utility>

#include "Exchange.h"

namespace VK::Bench {

namespace {

int32_t& Cell(SGrid& grid, int32_t x, int32_t y) { return grid.cells[static_cast<size_t>(y) * grid.width + x]; }

}  // namespace

SGrid MakeOpenGrid(int32_t width, int32_t height) {
    SGrid grid{width, height, std::vector<int32_t>(static_cast<size_t>(width) * height, 0), {1, 1},
               {width - 2, height - 2}};
    for (int32_t x = 0; x < width; ++x) Cell(grid, x, 0) = Cell(grid, x, height - 1) = CELL_WALL;
    for (int32_t y = 0; y < height; ++y) Cell(grid, 0, y) = Cell(grid, width - 1, y) = CELL_WALL;
    return grid;
}

SGrid MakeMazeGrid(int32_t width, int32_t height) {
    // Rooms sit on odd columns and rows; carving a passage frees the wall between two rooms.
    const int32_t roomsX = (width - 1) / 2;
    const int32_t roomsY = (height - 1) / 2;
    SGrid grid{width, height, std::vector<int32_t>(static_cast<size_t>(width) * height, CELL_WALL), {1, 1},
               {2 * roomsX - 1, 2 * roomsY - 1}};
    std::mt19937 random(20240611u);
    std::vector<bool> visited(static_cast<size_t>(roomsX) * roomsY, false);
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
    visited[0] = true;
    Cell(grid, 1, 1) = 0;
    static constexpr int32_t steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!stack.empty()) {
        const auto [rx, ry] = stack.back();
        int32_t open[4];
        int32_t openCount = 0;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t nx = rx + steps[i][0];
            const int32_t ny = ry + steps[i][1];
            if (nx >= 0 && ny >= 0 && nx < roomsX && ny < roomsY && !visited[static_cast<size_t>(ny) * roomsX + nx])
                open[openCount++] = i;
        }
        if (openCount == 0) {
            stack.pop_back();
            continue;
        }
        const int32_t i = open[random() % static_cast<uint32_t>(openCount)];
        const int32_t nx = rx + steps[i][0];
        const int32_t ny = ry + steps[i][1];
        visited[static_cast<size_t>(ny) * roomsX + nx] = true;
        Cell(grid, 2 * rx + 1 + steps[i][0], 2 * ry + 1 + steps[i][1]) = 0;
        Cell(grid, 2 * nx + 1, 2 * ny + 1) = 0;
        stack.emplace_back(nx, ny);
    }
    return grid;
}

std::unique_ptr<SMap> MakeHostMap(const SGrid& grid, int32_t spawnsPerTeam) {
    auto map = std::make_unique<SMap>();
    map->id = 7;
    map->width = grid.width;
    map->height = grid.height;
    map->cells = std::make_unique<uint32_t[]>(grid.cells.size());
    for (size_t i = 0; i < grid.cells.size(); ++i) map->cells[i] = static_cast<uint32_t>(grid.cells[i]);
    for (size_t i = 0; i < grid.cells.size() && map->blueSpawns.size() < size_t(spawnsPerTeam); ++i) {
        if (grid.cells[i] == 0)
            map->blueSpawns.push_back({static_cast<int32_t>(i % grid.width), static_cast<int32_t>(i / grid.width)});
    }
    for (size_t i = grid.cells.size(); i-- > 0 && map->redSpawns.size() < size_t(spawnsPerTeam);) {
        if (grid.cells[i] == 0)
            map->redSpawns.push_back({static_cast<int32_t>(i % grid.width), static_cast<int32_t>(i / grid.width)});
    }
    if (map->blueSpawns.size() < size_t(spawnsPerTeam) || map->redSpawns.size() < size_t(spawnsPerTeam))
        throw std::invalid_argument("map too small for its spawn points");
    return map;
}

}  // namespace VK::Bench

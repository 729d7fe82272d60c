#include "BreadthFirst.h"

#include <algorithm>
#include <cstdlib>

namespace VK::Bench {

namespace {

constexpr int32_t blocking = CELL_WALL | CELL_BLUE | CELL_RED | CELL_GRENADE;

}  // namespace

void CBreadthFirst::Prepare(const int32_t* grid, int32_t gridWidth, int32_t gridHeight) {
    cells = grid;
    width = gridWidth;
    height = gridHeight;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (parent.size() != count) {
        parent.resize(count);
        queue.resize(count);
    }
    std::fill(parent.begin(), parent.end(), -1);
}

bool CBreadthFirst::Search(std::vector<int32_t>& path, int32_t startX, int32_t startY, int32_t goalX,
                           int32_t goalY, int32_t stopDistance) {
    path.clear();
    taken = 0;
    if (startX < 0 || startY < 0 || startX >= width || startY >= height) return false;
    const int32_t start = startY * width + startX;
    parent[start] = start;
    size_t head = 0;
    size_t tail = 0;
    queue[tail++] = start;
    while (head < tail) {
        const int32_t current = queue[head++];
        ++taken;
        const int32_t x = current % width;
        const int32_t y = current / width;
        if (std::max(std::abs(x - goalX), std::abs(y - goalY)) < stopDistance) {
            for (int32_t cell = current; cell != start; cell = parent[cell]) path.push_back(cell);
            return true;
        }
        for (const auto& step : DIRECTIONS) {
            const int32_t nx = x + step[0];
            const int32_t ny = y + step[1];
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            const int32_t next = ny * width + nx;
            if (parent[next] >= 0 || (cells[next] & blocking) != 0) continue;
            parent[next] = current;
            queue[tail++] = next;
        }
    }
    return false;
}

}  // namespace VK::Bench

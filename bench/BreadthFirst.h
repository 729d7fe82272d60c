// A plain breadth-first search over a grid of cell words: the yardstick for the sample
// bot's path search. Same moves (the eight DIRECTIONS), same blocking cells and the same
// goal test, but a queue instead of a heap and no heuristic.
// Is: a reference for benchmarks. Is not: used by any bot.
#pragma once

#include <cstdint>
#include <vector>

#include "Exchange.h"

namespace VK::Bench {

class CBreadthFirst {
public:
    // Binds the search to a grid and resets it; allocates only when the size changes.
    void Prepare(const int32_t* cells, int32_t width, int32_t height);

    // Fills path with the cells (as indices y * width + x) from the first one within
    // stopDistance of the goal back to the first step; true when one was reached.
    bool Search(std::vector<int32_t>& path, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY,
                int32_t stopDistance);

    // Read by benchmarks: the cells the last search took from its queue.
    int32_t TakenCount() const { return taken; }

private:
    int32_t taken = 0;
    const int32_t* cells = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> parent;  // -1 unvisited; the start is its own parent
    std::vector<int32_t> queue;   // every cell enters at most once
};

}  // namespace VK::Bench

#include "PathFinder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Zephrel {

namespace {

// Node columns and rows are 16-bit.
constexpr int32_t MaxSide = std::numeric_limits<int16_t>::max();
constexpr uint32_t Blocking = CELL_WALL | CELL_BLUE | CELL_RED | CELL_GRENADE;
constexpr float StepCost = 10.0f;

}  // namespace

void CNodeHeap::Resize(size_t cells) {
    // Slot 0 is unused and the start takes slot 1 on its own, so a one-cell map needs two.
    slots.assign(cells + 1, nullptr);
    count = 0;
}

void CNodeHeap::Push(SPathNode* node) {
    int32_t i = ++count;
    while (i > 1 && slots[i / 2]->f > node->f) {
        slots[i] = slots[i / 2];
        i /= 2;
    }
    slots[i] = node;
}

SPathNode* CNodeHeap::Pop() {
    SPathNode* top = slots[1];
    SPathNode* last = slots[count];
    --count;
    int32_t i = 1;
    while (2 * i <= count) {
        int32_t k = 2 * i;
        if (k < count && slots[k + 1]->f < slots[k]->f) ++k;
        if (!(last->f > slots[k]->f)) break;
        slots[i] = slots[k];
        i = k;
    }
    slots[i] = last;
    return top;
}

void CPathFinder::Prepare(const SExchange* record) {
    const bool searchable = record && record->cells && record->width > 0 && record->height > 0 &&
                            record->width <= MaxSide && record->height <= MaxSide;
    const int32_t newWidth = searchable ? record->width : 0;
    const int32_t newHeight = searchable ? record->height : 0;
    const size_t cells = static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight);
    if (nodes.size() != cells) {
        // The heap first: should the nodes then fail to grow, the heap is never the smaller.
        heap.Resize(cells);
        nodes.resize(cells);
    }
    map = record;
    width = newWidth;
    height = newHeight;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            SPathNode& node = nodes[static_cast<size_t>(y) * width + x];
            node = SPathNode{};
            node.x = static_cast<int16_t>(x);
            node.y = static_cast<int16_t>(y);
        }
    }
    heap.Clear();
    closedCount = 0;
    goalX = goalY = goalFacingX = goalFacingY = 0;
}

bool CPathFinder::Search(std::vector<SPathNode*>& path, int32_t startX, int32_t startY,
                         int32_t goalColumn, int32_t goalRow, int32_t facingX, int32_t facingY,
                         int32_t stopDistance, Heuristic search) {
    goalX = goalColumn;
    goalY = goalRow;
    goalFacingX = facingX;
    goalFacingY = facingY;
    heuristic = search;
    path.clear();
    // A start off the map (a record the bot cannot trust) finds nothing.
    if (!IsInside(startX, startY)) return false;

    SPathNode* start = &nodes[static_cast<size_t>(startY) * width + startX];
    if (start->state == 0) {
        start->parent = nullptr;
        start->g = 0.0f;
        start->f = StepCost * (this->*heuristic)(start);
        start->state = 1;
        heap.Push(start);
    }

    const int64_t nodeCount = static_cast<int64_t>(nodes.size());
    while (heap.Count() > 0) {
        SPathNode* current = heap.Pop();
        const int64_t distance = std::max(std::abs(int64_t{current->x} - goalX),
                                          std::abs(int64_t{current->y} - goalY));
        if (distance < stopDistance) {
            for (SPathNode* node = current; node->parent; node = node->parent) path.push_back(node);
            return true;
        }
        for (const auto& step : DIRECTIONS) {
            const int32_t x = current->x + step[0];
            const int32_t y = current->y + step[1];
            if (IsWalkable(x, y)) Relax(&nodes[static_cast<size_t>(y) * width + x], current);
        }
        if (current->state != 2) {
            current->state = 2;
            ++closedCount;
        }
        if (closedCount + int64_t{heap.Count()} >= nodeCount) break;
    }
    return false;
}

void CPathFinder::Relax(SPathNode* node, SPathNode* from) {
    if (node->state == 0) {
        node->parent = from;
        node->g = from->g + StepCost;
        node->f = StepCost * (this->*heuristic)(node);
        node->state = 1;
        heap.Push(node);
    } else if (node->state == 1 && node->g > from->g + StepCost) {
        // A shorter way to an open node: its priority is left as it is.
        node->g = from->g + StepCost;
        node->parent = from;
    }
}

float CPathFinder::ChebyshevHeuristic(const SPathNode* node) const {
    return static_cast<float>(std::max(std::abs(int64_t{node->x} - goalX),
                                       std::abs(int64_t{node->y} - goalY)));
}

// Bends the search around the way the goal faces: cells behind the goal's back in columns
// count four times as far, cells in front of it in rows a quarter as far.
float CPathFinder::FacingHeuristic(const SPathNode* node) const {
    const int64_t sx = int64_t{node->x} - goalX;
    const int64_t sy = int64_t{node->y} - goalY;
    int64_t h = std::max(std::abs(sx), std::abs(sy));
    for (int pass = 0; pass < 2; ++pass) {
        if ((sx > 0 && goalFacingX < 0) || (sx < 0 && goalFacingX > 0)) h *= 2;
        if ((sy > 0 && goalFacingY > 0) || (sy < 0 && goalFacingY < 0)) h /= 2;
    }
    return static_cast<float>(h);
}

const SPathNode* CPathFinder::NodeAt(int32_t x, int32_t y) const {
    return IsInside(x, y) ? &nodes[static_cast<size_t>(y) * width + x] : nullptr;
}

bool CPathFinder::IsInside(int64_t x, int64_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height;
}

bool CPathFinder::IsWalkable(int32_t x, int32_t y) const {
    if (!IsInside(x, y)) return false;
    const uint32_t cell = static_cast<uint32_t>(map->cells[static_cast<size_t>(y) * width + x]);
    return (cell & Blocking) == 0;
}

}  // namespace Zephrel

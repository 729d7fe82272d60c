// The sample bot's path search: a greedy best-first search over the map grid in the eight
// directions of DIRECTIONS. It is not A*: nodes are taken by their heuristic alone, so the
// paths are not always shortest. That is on purpose; the bot plays by these paths.
//
// Not thread-safe, and not a general graph library: one finder per bot, bound to the map
// of the exchange record of the current call.
#pragma once

#include <cstdint>
#include <vector>

#include "Exchange.h"

namespace Zephrel {

// One node per map cell.
struct SPathNode {
    SPathNode* parent = nullptr;  // the node this one was reached from; null for the start
    float g = 0.0f;               // cost from the start: 10 per step, diagonal or straight
    float f = 0.0f;               // priority in the open set: 10 x the heuristic
    int32_t state = 0;            // 0 unvisited, 1 open, 2 closed
    int16_t x = 0;
    int16_t y = 0;
};

// The open set: a binary heap on `f` in slots 1..count (slot 0 unused). On equal `f` a new
// node stays below the old one and a pop prefers the left child, which makes the order of
// equal nodes, and so the paths, fixed.
class CNodeHeap {
public:
    // Called by CPathFinder::Prepare: one slot per map cell, count 0.
    void Resize(size_t cells);
    void Clear() { count = 0; }
    int32_t Count() const { return count; }
    // Called by the search when it opens a node.
    void Push(SPathNode* node);
    // Called by the search for the next node to expand; the heap must not be empty.
    SPathNode* Pop();

private:
    int32_t count = 0;
    std::vector<SPathNode*> slots;
};

class CPathFinder {
public:
    using Heuristic = float (CPathFinder::*)(const SPathNode* node) const;

    // Called by the bot right before every Search: binds the finder to the record's map
    // and resets every node. The node array is only reallocated when the size changes.
    void Prepare(const SExchange* record);

    // Called by the bot after Prepare. Fills `path` from the node reached back to the first
    // step (so path.back() is the first step); true when a node closer than stopDistance
    // (in the larger of the column and row differences) was reached.
    bool Search(std::vector<SPathNode*>& path, int32_t startX, int32_t startY, int32_t goalX,
                int32_t goalY, int32_t facingX, int32_t facingY, int32_t stopDistance,
                Heuristic heuristic);

    // The two heuristics; both read the goal set by Search.
    float ChebyshevHeuristic(const SPathNode* node) const;
    float FacingHeuristic(const SPathNode* node) const;

    // Read by tests: the nodes of the last search.
    const SPathNode* NodeAt(int32_t x, int32_t y) const;
    int32_t ClosedCount() const { return closedCount; }

private:
    bool IsInside(int64_t x, int64_t y) const;
    bool IsWalkable(int32_t x, int32_t y) const;
    void Relax(SPathNode* node, SPathNode* from);

    std::vector<SPathNode> nodes;
    CNodeHeap heap;
    int32_t closedCount = 0;
    int32_t goalX = 0;
    int32_t goalY = 0;
    int32_t goalFacingX = 0;
    int32_t goalFacingY = 0;
    const SExchange* map = nullptr;  // only its width, height and cells are read
    Heuristic heuristic = &CPathFinder::ChebyshevHeuristic;
    int32_t width = 0;   // the size Prepare saw; 0 when the map cannot be searched
    int32_t height = 0;
};

}  // namespace Zephrel

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "BotTestMap.h"
#include "PathFinder.h"

namespace Zephrel {
namespace {

using Cells = std::vector<std::pair<int, int>>;
using BotTest::CTestMap;

struct SSearch {
    bool found = false;
    Cells path;
};

SSearch RunSearch(CTestMap& map, int startX, int startY, int goalX, int goalY, int stop,
                  CPathFinder::Heuristic heuristic = &CPathFinder::ChebyshevHeuristic,
                  int facingX = 0, int facingY = 0, CPathFinder* finder = nullptr) {
    CPathFinder local;
    CPathFinder& f = finder ? *finder : local;
    SExchange record = map.Record(BOT_TURN);
    std::vector<SPathNode*> path;
    f.Prepare(&record);
    SSearch result;
    result.found = f.Search(path, startX, startY, goalX, goalY, facingX, facingY, stop, heuristic);
    for (const SPathNode* node : path) result.path.emplace_back(node->x, node->y);
    return result;
}

TEST(PathFinder, StraightLineEndsBeforeTheStopDistanceWithTheFirstStepLast) {
    CTestMap map({"........", "........", "........"});
    const SSearch search = RunSearch(map, 0, 0, 5, 0, 2);
    EXPECT_TRUE(search.found);
    EXPECT_EQ(search.path, (Cells{{4, 0}, {3, 0}, {2, 0}, {1, 0}}));
}

// Greedy, not shortest: (1, 1) is opened before (1, 2) and stays on top on equal priority.
TEST(PathFinder, GreedySearchTakesTheDetourThroughTheTopRow) {
    CTestMap map({"........", "........", "........", "........", "........"});
    const SSearch search = RunSearch(map, 0, 2, 6, 2, 2);
    EXPECT_TRUE(search.found);
    EXPECT_EQ(search.path, (Cells{{5, 1}, {4, 0}, {3, 0}, {2, 0}, {1, 1}}));
}

TEST(PathFinder, StartWithinTheStopDistanceFindsAnEmptyPath) {
    CTestMap map({"......"});
    const SSearch search = RunSearch(map, 1, 0, 3, 0, 3);
    EXPECT_TRUE(search.found);
    EXPECT_TRUE(search.path.empty());
}

TEST(PathFinder, EnclosedGoalFailsAfterClosingEveryReachableCell) {
    CTestMap map({"......", "...XXX", "...X.X", "...XXX"});
    CPathFinder finder;
    const SSearch search = RunSearch(map, 0, 0, 4, 2, 1, &CPathFinder::ChebyshevHeuristic, 0, 0, &finder);
    EXPECT_FALSE(search.found);
    EXPECT_TRUE(search.path.empty());
    EXPECT_EQ(finder.ClosedCount(), 6 + 3 * 3);
    EXPECT_EQ(finder.NodeAt(4, 2)->state, 0);
}

TEST(PathFinder, BotsGrenadesAndTheGoalAreNeverPartOfAPathButCorpsesAre) {
    // (1, 1) is the only way through the wall.
    for (const char blocker : {'B', 'R', 'G'}) {
        std::string middle = "...";
        middle[1] = blocker;
        CTestMap map({".X.", middle, ".X."});
        const SSearch search = RunSearch(map, 0, 0, 2, 0, 1);
        EXPECT_FALSE(search.found) << blocker;
        EXPECT_TRUE(search.path.empty()) << blocker;
    }
    CTestMap corpse({".X.", ".D.", ".X."});
    const SSearch through = RunSearch(corpse, 0, 0, 2, 0, 1);
    EXPECT_TRUE(through.found);
    EXPECT_EQ(through.path, (Cells{{2, 0}, {1, 1}}));

    CTestMap withGoal({"..R"});
    EXPECT_FALSE(RunSearch(withGoal, 0, 0, 2, 0, 1).found);
}

TEST(PathFinder, DiagonalStepsPassBetweenTwoWalls) {
    CTestMap map({".X..", "X...", "...."});
    const SSearch search = RunSearch(map, 0, 0, 3, 0, 1);
    EXPECT_TRUE(search.found);
    EXPECT_EQ(search.path, (Cells{{3, 0}, {2, 0}, {1, 1}}));
}

// (2, 1) is first opened from (2, 2) and later reached in one step from the start: it keeps
// its place in the heap but takes the start as its parent, which shortens the path.
TEST(PathFinder, AShorterWayToAnOpenNodeChangesItsParent) {
    CTestMap map({".....", "....X", "X...."});
    const SSearch search = RunSearch(map, 1, 2, 3, 0, 1, &CPathFinder::FacingHeuristic, 0, 1);
    EXPECT_TRUE(search.found);
    EXPECT_EQ(search.path, (Cells{{3, 0}, {2, 1}}));
}

TEST(PathFinder, RepeatedSearchesOnOneFinderGiveTheSamePath) {
    CTestMap map({"........", "..X.....", "..X..X..", ".....X..", "........"});
    CPathFinder finder;
    const SSearch first = RunSearch(map, 0, 2, 7, 2, 2, &CPathFinder::FacingHeuristic, -1, 1, &finder);
    const SSearch second = RunSearch(map, 0, 2, 7, 2, 2, &CPathFinder::FacingHeuristic, -1, 1, &finder);
    EXPECT_TRUE(first.found);
    EXPECT_EQ(first.path, second.path);
}

TEST(PathFinder, OneCellMapAndStartsOffTheMapFindNothing) {
    CTestMap tiny({"."});
    EXPECT_TRUE(RunSearch(tiny, 0, 0, 5, 5, 1).path.empty());
    EXPECT_FALSE(RunSearch(tiny, 0, 0, 5, 5, 1).found);
    CTestMap map({"...."});
    EXPECT_FALSE(RunSearch(map, -1, 0, 3, 0, 1).found);
    EXPECT_FALSE(RunSearch(map, 4, 0, 0, 0, 1).found);
}

TEST(PathFinder, MapWithoutCellsFindsNothing) {
    CPathFinder finder;
    SExchange record{};
    record.width = 4;
    record.height = 4;
    std::vector<SPathNode*> path;
    finder.Prepare(&record);
    EXPECT_FALSE(finder.Search(path, 0, 0, 3, 3, 0, 0, 1, &CPathFinder::ChebyshevHeuristic));
    EXPECT_TRUE(path.empty());
}

TEST(PathFinder, Heuristics) {
    CTestMap map({"...................."});
    struct SCase {
        int nodeX, nodeY, goalX, goalY, facingX, facingY;
        float chebyshev, facing;
    };
    const SCase cases[] = {
        {3, 5, 5, 5, 0, 0, 2, 2},    // no facing: plain distance
        {3, 5, 5, 5, 1, 0, 2, 8},    // behind the goal's back in columns: four times
        {7, 5, 5, 5, 1, 0, 2, 2},    // in front of it in columns: unchanged
        {5, 9, 5, 5, 0, 1, 4, 1},    // in front in rows: a quarter
        {5, 7, 5, 5, 0, 1, 2, 0},    // each halving rounded down
        {5, 1, 5, 5, 0, 1, 4, 4},    // behind in rows: unchanged
        {3, 7, 5, 5, 1, 1, 2, 2},    // both rules: the distance stays
        {2, 8, 5, 5, 1, 1, 3, 3},
        {8, 2, 5, 5, -1, -1, 3, 3},
    };
    for (const SCase& c : cases) {
        CPathFinder finder;
        SExchange record = map.Record(BOT_TURN);
        std::vector<SPathNode*> path;
        finder.Prepare(&record);
        finder.Search(path, 0, 0, c.goalX, c.goalY, c.facingX, c.facingY, 1000, &CPathFinder::ChebyshevHeuristic);
        SPathNode node;
        node.x = static_cast<int16_t>(c.nodeX);
        node.y = static_cast<int16_t>(c.nodeY);
        EXPECT_EQ(finder.ChebyshevHeuristic(&node), c.chebyshev) << c.nodeX << "," << c.nodeY;
        EXPECT_EQ(finder.FacingHeuristic(&node), c.facing) << c.nodeX << "," << c.nodeY;
    }
}

struct SHeapCase {
    const char* name;
    std::vector<float> priorities;  // pushed in this order; node i is named by its index
    std::vector<int> popOrder;
};

TEST(NodeHeap, OrderOnEqualPriority) {
    const SHeapCase cases[] = {
        // A new node stops below an equal one.
        {"two equal", {5, 5}, {0, 1}},
        // The last node moves to the top and stays there over equal children.
        {"three equal then smaller", {5, 5, 5, 3}, {3, 1, 2, 0}},
        // On equal children the left one rises.
        {"equal children", {1, 5, 5, 9}, {0, 1, 2, 3}},
        {"mixed", {4, 2, 4, 2, 1, 3}, {4, 1, 3, 5, 0, 2}},
    };
    for (const SHeapCase& c : cases) {
        std::vector<SPathNode> nodes(c.priorities.size());
        CNodeHeap heap;
        heap.Resize(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].f = c.priorities[i];
            heap.Push(&nodes[i]);
        }
        std::vector<int> popped;
        while (heap.Count() > 0) popped.push_back(static_cast<int>(heap.Pop() - nodes.data()));
        EXPECT_EQ(popped, c.popOrder) << c.name;
    }
}

}  // namespace
}  // namespace Zephrel

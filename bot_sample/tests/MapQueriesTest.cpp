#include <gtest/gtest.h>

#include <vector>

#include "BotBrain.h"
#include "BotTestMap.h"

namespace Zephrel {
namespace {

using BotTest::CTestMap;

// A brain looking at `map` from (x, y) with the given facing, as during a turn.
struct SView {
    SView(CTestMap& testMap, int32_t x, int32_t y, int32_t facingX = 0, int32_t facingY = 0)
        : map(testMap), record(testMap.Record(BOT_TURN, x, y, facingX, facingY)) {
        brain.record = &record;
        brain.x = x;
        brain.y = y;
        brain.facingX = facingX;
        brain.facingY = facingY;
    }
    CTestMap& map;
    SExchange record;
    CBotBrain brain;
};

TEST(MapQueries, ReadCellOffTheMapHasEveryBitSet) {
    CTestMap map({"X.", ".R"});
    SView view(map, 0, 1);
    EXPECT_EQ(view.brain.ReadCell(0, 0), static_cast<uint32_t>(CELL_WALL));
    EXPECT_EQ(view.brain.ReadCell(1, 1), static_cast<uint32_t>(CELL_RED));
    EXPECT_EQ(view.brain.ReadCell(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(view.brain.ReadCell(0, -1), 0xFFFFFFFFu);
}

TEST(MapQueries, DecodeFacing) {
    CTestMap map({"...."});
    map.Add(0, 0, CELL_RED | 0x03);
    map.Add(1, 0, CELL_RED | 0x80);
    map.Add(2, 0, CELL_RED);
    SView view(map, 3, 0);
    int32_t dx = 7, dy = 7;
    view.brain.DecodeFacing(0, 0, dx, dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(-1, -1)) << "the lowest bit wins";
    view.brain.DecodeFacing(1, 0, dx, dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(-1, 0));
    view.brain.DecodeFacing(2, 0, dx, dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(-1, 0)) << "no facing bit keeps the outputs";
    view.brain.DecodeFacing(4, 0, dx, dy);
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(0, 0)) << "off the map";
}

TEST(MapQueries, EnemyInSight) {
    struct SCase {
        const char* row;
        bool seen;
        int32_t distance;
    };
    const SCase cases[] = {
        {"B.GR..", true, 3},   // a grenade does not block the view
        {"B.XR..", false, 0},  // a wall does
        {"B.BR..", false, 0},  // so does a team mate
        {"BDR...", true, 2},   // and a corpse does not
        {"B.....", false, 0},  // the edge of the map ends the look
    };
    for (const SCase& c : cases) {
        CTestMap map({c.row});
        SView view(map, 0, 0);
        int32_t distance = -1;
        EXPECT_EQ(view.brain.EnemyInSight(0, 0, 1, 0, distance), c.seen) << c.row;
        if (c.seen) {
            EXPECT_EQ(distance, c.distance) << c.row;
        }
    }
    // The start cell itself is never looked at, and any direction works.
    CTestMap map({"R..", ".R.", "..R"});
    SView view(map, 0, 0);
    int32_t distance = 0;
    EXPECT_TRUE(view.brain.EnemyInSight(0, 0, 1, 1, distance));
    EXPECT_EQ(distance, 1);
    EXPECT_FALSE(view.brain.EnemyInSight(2, 2, 0, 1, distance));
}

TEST(MapQueries, AlignedDirection) {
    struct SCase {
        int32_t toX, toY;
        bool aligned;
        int32_t dx, dy;
    };
    const SCase cases[] = {
        {5, 5, true, 1, 1}, {5, 2, true, 1, 0}, {2, 0, true, 0, -1}, {4, 5, false, 0, 0},
        {0, 4, true, -1, 1}, {-1, 2, true, -1, 0}, {2, 2, true, 0, 0},
    };
    for (const SCase& c : cases) {
        int32_t dx = 9, dy = 9;
        EXPECT_EQ(CBotBrain::AlignedDirection(2, 2, c.toX, c.toY, dx, dy), c.aligned) << c.toX << "," << c.toY;
        if (c.aligned) {
            EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(c.dx, c.dy)) << c.toX << "," << c.toY;
        }
    }
}

TEST(MapQueries, IsOpenNeighbour) {
    CTestMap map({"X.", "BR"});
    SView view(map, 0, 1);
    EXPECT_FALSE(view.brain.IsOpenNeighbour(0, -1)) << "wall";
    EXPECT_TRUE(view.brain.IsOpenNeighbour(1, -1));
    EXPECT_TRUE(view.brain.IsOpenNeighbour(1, 0)) << "a bot is no wall";
    EXPECT_FALSE(view.brain.IsOpenNeighbour(-1, 0)) << "off the map";
}

// The look-out runs from the neighbour along the bot's facing (1, 0), not along the step.
TEST(MapQueries, IsSafeStepLooksForGrenadesAlongTheFacing) {
    struct SCase {
        const char* below;  // the row under the bot; the step goes down to (1, 1)
        bool safe;
    };
    const SCase cases[] = {
        {"......", true},
        {"..G...", false},   // one cell right of the neighbour
        {"...G..", false},   // two cells
        {"....G.", true},    // three cells: beyond grenade area 3
        {".G....", false},   // on the neighbour itself
        {".X....", false},
        {".R....", false},
        {".B....", false},
        {".D....", true},
        {"G.....", true},    // behind the look-out
    };
    for (const SCase& c : cases) {
        CTestMap map({"......", c.below});
        SView view(map, 1, 0, 1, 0);
        view.brain.grenadeArea = 3;
        EXPECT_EQ(view.brain.IsSafeStep(0, 1), c.safe) << c.below;
    }
    // The edge of the map ends the look-out with true; off the map is never safe.
    CTestMap edge({"...", ".G."});
    SView view(edge, 1, 0, 1, 0);
    view.brain.grenadeArea = 9;
    EXPECT_TRUE(view.brain.IsSafeStep(1, 0));
    EXPECT_FALSE(view.brain.IsSafeStep(0, -1));
    // Grenade area 1 or less skips the look-out.
    CTestMap close({"...", "..G"});
    SView near(close, 0, 0, 1, 0);
    near.brain.grenadeArea = 1;
    EXPECT_TRUE(near.brain.IsSafeStep(1, 1));
    near.brain.grenadeArea = 2;
    EXPECT_FALSE(near.brain.IsSafeStep(1, 1));
}

TEST(MapQueries, BuildFreeCellsAndCountTeams) {
    CTestMap map({"B.X", "XRB", ".R."});
    map.Add(2, 2, CELL_BLUE | CELL_RED);  // both bits count once, as an own bot
    SView view(map, 0, 0);
    view.brain.BuildFreeCells();
    EXPECT_EQ(view.brain.freeCells, (std::vector<int32_t>{0, 0, 1, 0, 1, 1, 2, 1, 0, 2, 1, 2, 2, 2}));
    EXPECT_EQ(view.brain.CountTeams(), 3 - 2);
    EXPECT_EQ(view.brain.ownCount, 3);
    EXPECT_EQ(view.brain.enemyCount, 2);
}

struct STrackView : SView {
    explicit STrackView(CTestMap& map) : SView(map, 0, 0) { brain.BuildFreeCells(); }
};

TEST(MapQueries, TrackTargetFollowsAStillOrMovedTargetElseTakesTheFirstEnemy) {
    CTestMap map({"B.....", "......", "....R.", "......", ".R...."});
    map.Add(4, 2, 0x20);
    STrackView view(map);
    CBotBrain& brain = view.brain;

    // No target yet: the first enemy in row-major order.
    EXPECT_TRUE(brain.TrackTarget());
    EXPECT_EQ(std::make_pair(brain.targetX, brain.targetY), std::make_pair(4, 2));
    EXPECT_EQ(std::make_pair(brain.targetFacingX, brain.targetFacingY), std::make_pair(0, 1));
    EXPECT_EQ(brain.targetStill, 0);

    // Still there: counted as still.
    EXPECT_TRUE(brain.TrackTarget());
    EXPECT_TRUE(brain.TrackTarget());
    EXPECT_EQ(brain.targetStill, 2);

    // Moved one cell down-left: followed, no longer still; its facing is read there.
    map.At(4, 2) = 0;
    map.At(3, 3) = CELL_RED | 0x40;
    EXPECT_TRUE(brain.TrackTarget());
    EXPECT_EQ(std::make_pair(brain.targetX, brain.targetY), std::make_pair(3, 3));
    EXPECT_EQ(std::make_pair(brain.targetFacingX, brain.targetFacingY), std::make_pair(-1, 1));
    EXPECT_EQ(brain.targetStill, 0);

    // Gone from its cell and every neighbour: the first enemy in row-major order, whose
    // cell has no facing bit, so the old target facing stays.
    map.At(3, 3) = 0;
    EXPECT_TRUE(brain.TrackTarget());
    EXPECT_EQ(std::make_pair(brain.targetX, brain.targetY), std::make_pair(1, 4));
    EXPECT_EQ(std::make_pair(brain.targetFacingX, brain.targetFacingY), std::make_pair(-1, 1));

    // No enemy anywhere: no target, and the still count stays.
    brain.targetStill = 4;
    map.At(1, 4) = 0;
    EXPECT_FALSE(brain.TrackTarget());
    EXPECT_EQ(std::make_pair(brain.targetX, brain.targetY), std::make_pair(-1, -1));
    EXPECT_EQ(brain.targetStill, 4);
}

TEST(MapQueries, TrackTargetTakesTheFirstNeighbourInDirectionOrder) {
    CTestMap map({"B.....", "..R...", "......", "...R..", "......"});
    STrackView view(map);
    view.brain.targetX = 3;
    view.brain.targetY = 2;  // empty now; (2, 1) is direction 0 of it, (3, 3) direction 5
    EXPECT_TRUE(view.brain.TrackTarget());
    EXPECT_EQ(std::make_pair(view.brain.targetX, view.brain.targetY), std::make_pair(2, 1));
}

TEST(MapQueries, WriteText) {
    CTestMap map({"."});
    SView view(map, 0, 0);
    view.brain.WriteText("Henshin!");
    EXPECT_STREQ(view.record.text, "Henshin!");
    view.brain.WriteText(nullptr);
    EXPECT_STREQ(view.record.text, "");
}

}  // namespace
}  // namespace Zephrel

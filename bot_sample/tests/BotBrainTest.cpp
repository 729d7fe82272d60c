#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BotBrain.h"
#include "BotTestMap.h"

namespace Zephrel {
namespace {

using BotTest::CTestMap;

// Drives one brain through host calls on one map, as the host would.
class CBotDriver {
public:
    explicit CBotDriver(CTestMap& testMap) : map(testMap) {}

    SExchange Call(int32_t command, int32_t a0 = 0, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0) {
        SExchange record = map.Record(command, a0, a1, a2, a3);
        brain.Update(&record);
        return record;
    }
    // Rules with this grenade area and count, a join with this seed, a placement.
    void Start(int32_t grenadeArea, int32_t grenades, int32_t seed, int32_t x, int32_t y) {
        SExchange rules = map.Record(BOT_RULES);
        rules.width = rules.height = 0;
        rules.cells = nullptr;
        rules.args[1] = grenadeArea;
        rules.args[5] = grenades;
        brain.Update(&rules);
        Call(BOT_JOIN, seed);
        Call(BOT_PLACED, x, y);
    }
    SExchange Turn(int32_t x, int32_t y, int32_t facingX, int32_t facingY) {
        return Call(BOT_TURN, x, y, facingX, facingY);
    }

    CTestMap& map;
    CBotBrain brain;
};

// A seed whose first draws are what a test needs.
int32_t SeedWhere(bool (*fits)(CBotRandom&)) {
    for (int32_t seed = 0;; ++seed) {
        CBotRandom random;
        random.srand(static_cast<uint32_t>(seed));
        if (fits(random)) return seed;
    }
}

TEST(BotBrain, RulesFirstThenJoinKeepsThemAndAlwaysJoinsBlueAsNinjaBot) {
    for (const int32_t seed : {0, 1, 12345, 32767}) {
        CTestMap map({"B.X", "..."});
        CBotDriver bot(map);
        SExchange rules = map.Record(BOT_RULES);
        rules.args[1] = 3;
        rules.args[5] = 2;
        bot.brain.Update(&rules);
        EXPECT_EQ(bot.brain.grenadeArea, 3);
        EXPECT_EQ(bot.brain.grenadesLeft, 2);
        EXPECT_EQ(bot.brain.mode, ModePatrol);

        const SExchange join = bot.Call(BOT_JOIN, seed, 77, 88, 99);
        EXPECT_EQ(join.command, BOT_JOIN);
        EXPECT_EQ(join.args[1], TEAM_BLUE);
        EXPECT_STREQ(join.text, "ninja-bot");
        EXPECT_EQ(join.args[0], seed);
        EXPECT_EQ(join.args[2], 88);
        EXPECT_EQ(bot.brain.grenadeArea, 3);
        EXPECT_EQ(bot.brain.grenadesLeft, 2);
        EXPECT_EQ(bot.brain.freeCells.size(), 10u);
    }
}

TEST(BotBrain, CommandsItDoesNotHandleLeaveTheRecordAsTheHostWroteIt) {
    CTestMap map({"B.R"});
    for (const int32_t command : {int32_t{BOT_TALK}, int32_t{BOT_DEAD}, int32_t{BOT_TOUCHED}, 8, 99, -1}) {
        CBotDriver bot(map);
        SExchange record = map.Record(command, 1, 2, 3, 4);
        std::strcpy(record.text, "a relayed text");
        record.args[6] = 7;
        SExchange before;
        std::memcpy(&before, &record, sizeof record);
        bot.brain.Update(&record);
        EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0) << command;
    }
}

TEST(BotBrain, FreshBotAsksForFacingUpLeftWithoutStepping) {
    const int32_t seed = SeedWhere([](CBotRandom& r) { return r.rand() % 1000 > 1; });
    CTestMap map({"....", "....", "...."});
    CBotDriver bot(map);
    bot.Start(2, 1, seed, 1, 1);
    map.At(1, 1) = CELL_BLUE;
    const SExchange turn = bot.Turn(1, 1, 0, 0);
    EXPECT_EQ(turn.command, ACT_MOVE);
    EXPECT_EQ(turn.args[2], -1);
    EXPECT_EQ(turn.args[3], -1);
    EXPECT_EQ(turn.args[0], 1) << "no step: the destination stays its own cell";
    EXPECT_EQ(turn.args[1], 1);
}

TEST(BotBrain, EnemyInTheLineOfFireGetsAGrenadeWhenFarAndGrenadesAreLeftElseABullet) {
    struct SCase {
        int32_t grenades, area, distance;
        int32_t action, grenadesAfter;
    };
    const SCase cases[] = {
        {1, 2, 3, ACT_GRENADE, 0},
        {1, 3, 3, ACT_FIRE, 1},
        {0, 0, 5, ACT_FIRE, 0},
        {2, 0, 1, ACT_GRENADE, 1},
    };
    for (const SCase& c : cases) {
        CTestMap map({"B.....", "......"});
        map.Add(0, 0, 0x08);
        map.At(c.distance, 0) = CELL_RED;
        CBotDriver bot(map);
        bot.Start(c.area, c.grenades, 1, 0, 0);
        const SExchange turn = bot.Turn(0, 0, 1, 0);
        EXPECT_EQ(turn.command, c.action) << c.distance;
        if (c.action == ACT_GRENADE) {
            EXPECT_EQ(turn.args[0], 999);
        }
        EXPECT_EQ(bot.brain.grenadesLeft, c.grenadesAfter);
    }
}

TEST(BotBrain, ReviewSwitchesToHuntWhenAheadOrFewEnemiesAreLeft) {
    struct SCase {
        int own, enemies;
        bool hunts;
    };
    const SCase cases[] = {{3, 1, true}, {2, 2, true}, {5, 3, true}, {2, 3, false}, {4, 4, false}};
    for (const SCase& c : cases) {
        CTestMap map({"..........", "..........", ".........."});
        for (int i = 0; i < c.own; ++i) map.At(i * 2, 0) = CELL_BLUE;
        for (int i = 0; i < c.enemies; ++i) map.At(i * 2, 2) = CELL_RED;
        CBotDriver bot(map);
        bot.Start(2, 1, 1, 0, 0);
        bot.brain.patrolCountdown = 1;  // the review falls on this turn
        const SExchange turn = bot.Turn(0, 0, 0, 0);
        const std::string label = std::to_string(c.own) + " against " + std::to_string(c.enemies);
        EXPECT_EQ(bot.brain.patrolCountdown, 1000) << label;
        if (c.hunts) {
            EXPECT_EQ(turn.command, ACT_TEAM_TALK) << label;
            EXPECT_STREQ(turn.text, "Henshin!") << label;
            EXPECT_EQ(bot.brain.mode, ModeHunt) << label;
        } else {
            EXPECT_EQ(turn.command, ACT_MOVE) << label;
            EXPECT_EQ(bot.brain.mode, ModePatrol) << label;
        }
    }
}

TEST(BotBrain, FirstReviewComesAfterARandomNumberOfTurnsBelowAThousand) {
    const int32_t seed = SeedWhere([](CBotRandom& r) { return r.rand() % 1000 == 3; });
    CTestMap map({"B...", "...R"});
    CBotDriver bot(map);
    bot.Start(2, 1, seed, 0, 0);
    EXPECT_EQ(bot.Turn(0, 0, 0, 0).command, ACT_MOVE);
    EXPECT_EQ(bot.Turn(0, 0, 0, 0).command, ACT_MOVE);
    EXPECT_EQ(bot.Turn(0, 0, 0, 0).command, ACT_TEAM_TALK);
}

TEST(BotBrain, TeamTalkSwitchesAnyModeToHunt) {
    CTestMap map({"B..", "..R"});
    for (const int32_t mode : {int32_t{ModePatrol}, int32_t{ModeBurst}, int32_t{ModeCharge}, int32_t{ModeHunt}}) {
        CBotDriver bot(map);
        bot.Start(2, 1, 1, 0, 0);
        bot.brain.mode = mode;
        SExchange talk = map.Record(BOT_TEAM_TALK, 5, 6, 7, 8);
        std::strcpy(talk.text, "Henshin!");
        SExchange before;
        std::memcpy(&before, &talk, sizeof talk);
        bot.brain.Update(&talk);
        EXPECT_EQ(bot.brain.mode, ModeHunt) << mode;
        EXPECT_EQ(std::memcmp(&before, &talk, sizeof talk), 0) << "nothing is written";
    }
}

// A hunter facing its target fires once, then fires blind for 20 turns, then hunts again.
TEST(BotBrain, AimedShotInHuntStartsABurstOfTwenty) {
    CTestMap map({"B...R.", "......", "......"});
    map.Add(0, 0, 0x08);
    CBotDriver bot(map);
    bot.Start(2, 0, 1, 0, 0);
    bot.brain.mode = ModeHunt;
    EXPECT_EQ(bot.Turn(0, 0, 1, 0).command, ACT_FIRE);
    EXPECT_EQ(bot.brain.mode, ModeBurst);

    // The enemy leaves the line; the burst goes on regardless and ignores the reported cell.
    map.At(4, 0) = 0;
    map.At(5, 2) = CELL_RED;
    for (int turn = 1; turn <= 20; ++turn) {
        EXPECT_EQ(bot.Turn(3, 2, 0, 1).command, ACT_FIRE) << turn;
        EXPECT_EQ(bot.brain.x, 0) << turn;
        EXPECT_EQ(bot.brain.mode, turn < 20 ? ModeBurst : ModeHunt) << turn;
    }
    const SExchange hunt = bot.Turn(0, 0, 1, 0);
    EXPECT_NE(hunt.command, ACT_FIRE);
    EXPECT_EQ(bot.brain.targetX, 5);
    EXPECT_EQ(bot.brain.targetY, 2);
}

TEST(BotBrain, TeamTalkEndsABurst) {
    CTestMap map({"B...R."});
    map.Add(0, 0, 0x08);
    CBotDriver bot(map);
    bot.Start(2, 0, 1, 0, 0);
    bot.brain.mode = ModeHunt;
    bot.Turn(0, 0, 1, 0);
    for (int turn = 0; turn < 5; ++turn) bot.Turn(0, 0, 1, 0);
    ASSERT_EQ(bot.brain.mode, ModeBurst);
    bot.Call(BOT_TEAM_TALK);
    EXPECT_EQ(bot.brain.mode, ModeHunt);
    map.At(4, 0) = 0;
    EXPECT_EQ(bot.Turn(0, 0, 1, 0).command, ACT_MOVE);
}

TEST(BotBrain, HunterTurnsToFaceALinedUpTargetBeforeFiring) {
    CTestMap map({"B.....", "......", "..R..."});
    CBotDriver bot(map);
    bot.Start(2, 0, 1, 0, 0);
    bot.brain.mode = ModeHunt;
    const SExchange turn = bot.Turn(0, 0, 1, 0);
    EXPECT_EQ(turn.command, ACT_MOVE);
    EXPECT_EQ(std::make_pair(turn.args[0], turn.args[1]), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(turn.args[2], turn.args[3]), std::make_pair(1, 1));
    EXPECT_EQ(bot.brain.mode, ModeHunt);
}

// Seeds whose first hunt draw is no taunt.
bool NoTaunt(CBotRandom& r) { return r.rand() % 100 != 0; }

// From (0, 0) toward a target at (3, 2) the first step is (1, 0), which is lined up with
// the target on a diagonal.
TEST(BotBrain, HunterDoesNotStepIntoTheTargetsSight) {
    struct SCase {
        const char* middle;  // row 1: a wall at (2, 1) hides (1, 0) from the target
        bool steps;
    };
    for (const SCase c : {SCase{"......", false}, SCase{"..X...", true}}) {
        CTestMap map({"B.....", c.middle, "...R.."});
        CBotDriver bot(map);
        bot.Start(2, 0, SeedWhere(NoTaunt), 0, 0);
        bot.brain.mode = ModeHunt;
        const SExchange turn = bot.Turn(0, 0, 1, 0);
        EXPECT_EQ(turn.command, ACT_MOVE) << c.middle;
        if (c.steps) {
            EXPECT_EQ(std::make_pair(turn.args[0], turn.args[1]), std::make_pair(1, 0));
            EXPECT_EQ(std::make_pair(turn.args[2], turn.args[3]), std::make_pair(1, 0));
            EXPECT_TRUE(bot.brain.path.empty());
        } else {
            // It turns toward the target's next cell instead: (3, 2) plus no facing.
            EXPECT_EQ(std::make_pair(turn.args[0], turn.args[1]), std::make_pair(0, 0));
            EXPECT_EQ(std::make_pair(turn.args[2], turn.args[3]), std::make_pair(1, 1));
            EXPECT_EQ(bot.brain.path.size(), 1u);
        }
    }
}

TEST(BotBrain, HunterCloseToItsTargetTurnsTowardTheTargetsNextCell) {
    CTestMap map({"B.....", "......", ".R...."});
    map.Add(1, 2, 0x80);  // the target faces left: its next cell is (0, 2)
    CBotDriver bot(map);
    bot.Start(2, 0, SeedWhere(NoTaunt), 0, 0);
    bot.brain.mode = ModeHunt;
    const SExchange turn = bot.Turn(0, 0, 1, 0);
    EXPECT_EQ(turn.command, ACT_MOVE);
    EXPECT_TRUE(bot.brain.path.empty());
    EXPECT_EQ(std::make_pair(turn.args[0], turn.args[1]), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(turn.args[2], turn.args[3]), std::make_pair(0, 1));
}

TEST(BotBrain, HuntWithATargetStandingStillBecomesACharge) {
    CTestMap map({"B.......", "........", "........", "........", ".......R"});
    map.Add(7, 4, 0x20);
    CBotDriver bot(map);
    bot.Start(2, 0, SeedWhere([](CBotRandom& r) { return r.rand() % 100 != 0 && r.rand() % 100 != 0; }), 0, 0);
    bot.brain.mode = ModeHunt;
    const SExchange first = bot.Turn(0, 0, 1, 0);
    ASSERT_EQ(first.command, ACT_MOVE);
    EXPECT_EQ(bot.brain.mode, ModeHunt);
    const size_t pathLeft = bot.brain.path.size();
    ASSERT_GT(pathLeft, 0u);

    // The bot took its step; the target has not moved. This turn is still a hunt and
    // walks on along the old path without a new search, even into a wall that appeared.
    const std::pair<int32_t, int32_t> next{bot.brain.path.back()->x, bot.brain.path.back()->y};
    map.At(0, 0) = 0;
    map.At(first.args[0], first.args[1]) = CELL_BLUE;
    map.At(next.first, next.second) = CELL_WALL;
    const SExchange second = bot.Turn(first.args[0], first.args[1], first.args[2], first.args[3]);
    EXPECT_EQ(bot.brain.mode, ModeCharge);
    EXPECT_EQ(bot.brain.targetStill, 1);
    EXPECT_EQ(second.command, ACT_MOVE);
    EXPECT_EQ(std::make_pair(second.args[0], second.args[1]), next);
    EXPECT_EQ(bot.brain.path.size(), pathLeft - 1);
}

TEST(BotBrain, ChargeFiresAlongItsFacingElseSearchesAfreshAndSteps) {
    CTestMap map({"B......", ".......", "......R"});
    CBotDriver bot(map);
    bot.Start(2, 0, 1, 0, 0);
    bot.brain.mode = ModeCharge;
    const SExchange step = bot.Turn(0, 0, 1, 0);
    EXPECT_EQ(step.command, ACT_MOVE);
    EXPECT_EQ(std::make_pair(bot.brain.targetX, bot.brain.targetY), std::make_pair(6, 2));
    EXPECT_EQ(step.args[0], 1);
    EXPECT_EQ(std::make_pair(step.args[2], step.args[3]), std::make_pair(step.args[0], step.args[1]));

    map.At(6, 2) = 0;
    map.At(6, 0) = CELL_RED;
    EXPECT_EQ(bot.Turn(0, 0, 1, 0).command, ACT_FIRE);
    EXPECT_EQ(bot.brain.mode, ModeCharge);
}

TEST(BotBrain, PatrolLooksAroundSkippingWallsThenWanders) {
    CTestMap map({".XX..", ".....", ".....", "....."});
    CBotDriver bot(map);
    bot.Start(2, 0, 1, 1, 1);
    bot.brain.patrolCountdown = 500;
    // Facing (1, 0): the next notches clockwise from index 0 are 1 (wall), 2 (wall), 3.
    const SExchange first = bot.Turn(1, 1, 1, 0);
    EXPECT_EQ(bot.brain.scanIndex, 3);
    EXPECT_EQ(bot.brain.scanSteps, 3);
    EXPECT_EQ(std::make_pair(first.args[2], first.args[3]), std::make_pair(1, 0));
    EXPECT_EQ(std::make_pair(first.args[0], first.args[1]), std::make_pair(1, 1));

    // Without a facing nothing advances.
    const SExchange still = bot.Turn(1, 1, 0, 0);
    EXPECT_EQ(bot.brain.scanSteps, 3);
    EXPECT_EQ(std::make_pair(still.args[2], still.args[3]), std::make_pair(1, 0));

    // Notches 4 to 7 and 0 bring the count to 8: a wander step, here along direction 0.
    for (int i = 0; i < 4; ++i) bot.Turn(1, 1, 1, 0);
    const SExchange wander = bot.Turn(1, 1, 1, 0);
    EXPECT_EQ(bot.brain.scanSteps, 0);
    EXPECT_EQ(bot.brain.wanderIndex, 0);
    EXPECT_EQ(bot.brain.wanderSteps, 1);
    EXPECT_EQ(std::make_pair(wander.args[0], wander.args[1]), std::make_pair(0, 0));
}

TEST(BotBrain, PatrolWithEveryWanderDirectionUnsafeStillAsksForTheFourthNotch) {
    CTestMap map({"XXXXX", "XXRXX", "XXBXX", "XXXXX"});
    for (const int32_t oldIndex : {0, 1, 6}) {
        CBotDriver bot(map);
        bot.Start(2, 0, 1, 2, 2);
        bot.brain.patrolCountdown = 500;
        bot.brain.scanSteps = 7;
        bot.brain.wanderIndex = oldIndex;
        bot.brain.wanderX = DIRECTIONS[oldIndex][0];
        bot.brain.wanderY = DIRECTIONS[oldIndex][1];
        const SExchange turn = bot.Turn(2, 2, 1, 0);
        const int32_t kept = (oldIndex + 4) % 8;
        EXPECT_EQ(bot.brain.wanderIndex, kept) << oldIndex;
        const std::pair<int32_t, int32_t> ahead{2 + DIRECTIONS[kept][0], 2 + DIRECTIONS[kept][1]};
        EXPECT_EQ(std::make_pair(turn.args[0], turn.args[1]), ahead) << oldIndex;
    }
}

TEST(BotBrain, PatrolDoesNotStepWhereAnEnemyIsInSightAhead) {
    for (const bool inSight : {true, false}) {
        CTestMap map({".....", ".B...", ".....", ".....", "....."});
        map.At(inSight ? 3 : 4, 3) = CELL_RED;  // (3, 3) is on the diagonal through (2, 2)
        CBotDriver bot(map);
        bot.Start(2, 0, 1, 1, 1);
        bot.brain.patrolCountdown = 500;
        bot.brain.scanSteps = 7;
        bot.brain.wanderIndex = 4;
        bot.brain.wanderX = 1;
        bot.brain.wanderY = 1;
        const SExchange turn = bot.Turn(1, 1, -1, 0);
        EXPECT_EQ(bot.brain.scanSteps, 0);
        EXPECT_EQ(bot.brain.wanderIndex, 4);
        const auto destination = inSight ? std::make_pair(1, 1) : std::make_pair(2, 2);
        EXPECT_EQ(std::make_pair(turn.args[0], turn.args[1]), destination) << inSight;
    }
}

}  // namespace
}  // namespace Zephrel

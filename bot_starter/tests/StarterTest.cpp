// The built Starter.so as the host loads it. Each test loads a fresh copy and starts it with
// BOT_RULES, as a match does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "LoadedBot.h"

namespace {

using BotTest::CLoadedBot;
using BotTest::CTestMap;

struct SAnswer {
    int32_t command, a0, a1, a2, a3;
    bool operator==(const SAnswer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SAnswer& a) {
    return out << a.command << " [" << a.a0 << " " << a.a1 << " " << a.a2 << " " << a.a3 << "]";
}

// The answer of a fresh starter bot, with these rules, to a turn at (x, y) with a facing.
SAnswer FirstTurn(CTestMap& map, int32_t x, int32_t y, int32_t facingX, int32_t facingY,
                  int32_t grenadeArea = 1, int32_t grenades = 0) {
    CLoadedBot bot(STARTER_PATH);
    bot.Call(map, BOT_RULES, 0, grenadeArea, 0, 0, grenades);
    const SExchange r = bot.Call(map, BOT_TURN, x, y, facingX, facingY);
    return {r.command, r.args[0], r.args[1], r.args[2], r.args[3]};
}

TEST(StarterBot, JoinsRedAsStarterBot) {
    CTestMap map({"R.B"});
    CLoadedBot bot(STARTER_PATH);
    const SExchange join = bot.Call(map, BOT_JOIN, 5, 6, 7, 8);
    EXPECT_EQ(join.command, BOT_JOIN);
    EXPECT_EQ(join.args[1], TEAM_RED);
    EXPECT_STREQ(join.text, "starter-bot");
}

TEST(StarterBot, Turns) {
    struct SCase {
        const char* name;
        std::vector<std::string> rows;  // the bot is the R at (0, 0)
        int32_t facingX, facingY;
        SAnswer answer;
    };
    const SCase cases[] = {
        {"fires along its facing", {"R..B.."}, 1, 0, {ACT_FIRE, 0, 0, 1, 0}},
        {"a corpse or a grenade does not stop a bullet", {"RDG.B."}, 1, 0, {ACT_FIRE, 0, 0, 1, 0}},
        {"no shot through a team mate: turns to the other enemy",
         {"R.R.B.", "......", "..B..."}, 1, 0, {ACT_MOVE, 0, 0, 1, 1}},
        {"turns to the nearest enemy in line", {"R....B", ".B....", "......"}, 0, 1, {ACT_MOVE, 0, 0, 1, 1}},
        {"turns even without a facing", {"R.", ".B"}, 0, 0, {ACT_MOVE, 0, 0, 1, 1}},
        {"walks around a wall along a shortest path", {"R.X..", "..X.B", "....."}, 0, 0, {ACT_MOVE, 1, 1, 1, 1}},
        {"does not walk onto a grenade", {"R.X..", ".GX.B", "....."}, 0, 0, {ACT_MOVE, 0, 1, 0, 1}},
        {"waits when no enemy can be reached", {"R.X..", "..XXX", "..XB."}, 1, 0, {ACT_WAIT, 0, 0, 1, 0}},
        {"waits when no enemy is left", {"R....", "....."}, 1, 0, {ACT_WAIT, 0, 0, 1, 0}},
    };
    for (const SCase& c : cases) {
        CTestMap map(c.rows);
        EXPECT_EQ(FirstTurn(map, 0, 0, c.facingX, c.facingY), c.answer) << c.name;
    }
}

TEST(StarterBot, ThrowsGrenadesOnlyFromBeyondTheBlastAndWhileItHasThem) {
    // Grenade area 1: a blast ray covers 2 cells, and the grenade lands one cell short of
    // the enemy, so an enemy 4 cells away is the nearest worth a grenade.
    struct SCase {
        int32_t distance, grenades;
        int32_t action;
    };
    for (const SCase c : {SCase{3, 2, ACT_FIRE}, SCase{4, 2, ACT_GRENADE}, SCase{7, 2, ACT_GRENADE},
                          SCase{7, 0, ACT_FIRE}}) {
        CTestMap map({"R.........."});
        map.At(c.distance, 0) = CELL_BLUE;
        const SAnswer answer = FirstTurn(map, 0, 0, 1, 0, 1, c.grenades);
        EXPECT_EQ(answer.command, c.action) << c.distance;
        if (c.action == ACT_GRENADE) {
            EXPECT_EQ(answer.a0, c.distance);
        }
    }
    // Its own count of grenades runs out.
    CTestMap map({"R.......B.."});
    CLoadedBot bot(STARTER_PATH);
    bot.Call(map, BOT_RULES, 0, 1, 0, 0, 2);
    EXPECT_EQ(bot.Call(map, BOT_TURN, 0, 0, 1, 0).command, ACT_GRENADE);
    EXPECT_EQ(bot.Call(map, BOT_TURN, 0, 0, 1, 0).command, ACT_GRENADE);
    EXPECT_EQ(bot.Call(map, BOT_TURN, 0, 0, 1, 0).command, ACT_FIRE);
}

TEST(StarterBot, AnEmptyMapIsAnsweredWithWaiting) {
    CTestMap empty({});
    CLoadedBot bot(STARTER_PATH);
    EXPECT_EQ(bot.Call(empty, BOT_TURN, 0, 0, 1, 0).command, ACT_WAIT);
}

TEST(StarterBot, PlaysOnAfterTheEndOfAMatchReleasedItsMemory) {
    CTestMap map({"R.X..", "..X.B", "....."});
    CLoadedBot bot(STARTER_PATH);
    bot.Call(map, BOT_RULES, 0, 1);
    EXPECT_EQ(bot.Call(map, BOT_TURN, 0, 0, 0, 0).command, ACT_MOVE);
    bot.Call(map, BOT_TOUCHED);
    bot.Call(map, BOT_DEAD);
    EXPECT_EQ(bot.Call(map, BOT_TURN, 0, 0, 0, 0).command, ACT_MOVE);
}

}  // namespace

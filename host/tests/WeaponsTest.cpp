// Bullets, grenades, blast rays, damage and death.
#include <gtest/gtest.h>

#include "GameHarness.h"

namespace VK {
namespace {

using namespace TestSupport;

// GrenadeDamage, GrenadeArea, GrenadeDuration, BulletDamage, BotLife, BotGrenades, Chat
const SRules rules = MakeRules(3, 1, 2, 1, 5, 2, 1);

// The cells of every frame since call index `from`, with the shot cell marked.
std::vector<std::vector<uint32_t>> FramesSince(const GameHarness& harness, size_t from) {
    std::vector<std::vector<uint32_t>> frames;
    const auto calls = harness.Calls();
    // Only frames sent to the renderer named "R" are kept, so bot calls made in the same span do
    // not break the one-frame-per-step count the tests rely on.
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].command == RENDER_FRAME && calls[i].who == "R") frames.push_back(calls[i].cells);
    return frames;
}

// Flattens every frame's shot cells into one list, frame by frame. A cell's index is y * width +
// x, and a frame with several shot cells adds them in index order.
std::vector<int32_t> ShotCells(const std::vector<std::vector<uint32_t>>& frames) {
    std::vector<int32_t> shots;
    for (const auto& cells : frames)
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i] & CELL_SHOT) shots.push_back(static_cast<int32_t>(i));
    return shots;
}

TEST(FireBullet, FliesCellByCellToTheFirstBotAndHitsIt) {
    GameHarness harness({"B..RR"}, rules);
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "alpha", {Move(0, 0, 1, 0), Fire()}});
    harness.AddBot({"C", TEAM_RED, "charlie", {}});
    harness.AddBot({"D", TEAM_RED, "delta", {}});
    harness.Start();
    // The first turn plays the Move. Calls are counted only after it, so the frames checked belong
    // to the Fire turn alone.
    harness.PlayTurn(blue);
    const size_t from = harness.Calls().size();
    harness.PlayTurn(blue);
    // One frame per cell the bullet enters: cells 1 and 2 are empty, and it ends on charlie at 3,
    // so delta at 4 is never reached.
    EXPECT_EQ(ShotCells(FramesSince(harness, from)), (std::vector<int32_t>{1, 2, 3}));
    const auto touched = harness.Calls("C", BOT_TOUCHED);
    ASSERT_EQ(touched.size(), 1u);
    EXPECT_EQ(touched[0].args, (std::array<int32_t, 7>{3, 0, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(harness.Calls("D", BOT_TOUCHED).empty());
    // Life 5 minus bullet damage 1 leaves 4, which is printed in the message.
    EXPECT_EQ(harness.Messages(), (std::vector<std::string>{"charlie (red) touched by alpha (blue) (life : 4) "}));
    EXPECT_EQ(harness.LiveCells(), (std::vector<uint32_t>{CELL_BLUE | 0x08, 0, 0, CELL_RED, CELL_RED}));
}

TEST(FireBullet, StopsAtWallsAndTheEdgeAndPassesCorpsesAndGrenades) {
    struct Case {
        const char* what;
        std::string row;
        std::vector<int32_t> shots;
    } cases[] = {
        {"wall cell is shown, then the bullet ends", "B.X.R", {1, 2}},
        {"wall right in front", "BX..R", {1}},
        {"edge", "B...", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // The red bot sits on the second row, so the firing row can be bot-free (the edge case).
        // In the wall cases the red bot beyond the wall must not be hurt, which is why the test
        // expects no messages.
        GameHarness harness({c.row, "...R"}, rules);
        CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Move(0, 0, 1, 0), Fire()}});
        harness.AddBot({"C", TEAM_RED, "c", {}});
        harness.Start();
        harness.PlayTurn(blue);
        // Only for the edge case: a corpse and a grenade are put in cells 1 and 2 after the Move
        // turn. The bullet must still cross them and reach cell 3.
        if (c.row == "B...") harness.CellAt(1, 0) = CELL_DEAD, harness.CellAt(2, 0) = CELL_GRENADE;
        const size_t from = harness.Calls().size();
        harness.PlayTurn(blue);
        EXPECT_EQ(ShotCells(FramesSince(harness, from)), c.shots) << c.what;
        EXPECT_TRUE(harness.Messages().empty()) << c.what;
    }
}

TEST(FireBullet, FriendlyFireAndDeath) {
    // Bullet damage 5 against life 1: bravo's life becomes 1 - 5 = -4. Bravo is shot rather than
    // charlie because bravo is the first bot on the row.
    GameHarness harness({"BB.R"}, MakeRules(3, 1, 2, 5, 1, 2, 1));
    CBot& shooter = harness.AddBot({"A", TEAM_BLUE, "alpha", {Move(0, 0, 1, 0), Fire()}});
    harness.AddBot({"B", TEAM_BLUE, "bravo", {}});
    harness.AddBot({"C", TEAM_RED, "charlie", {}});
    harness.Start();
    harness.PlayTurn(shooter);
    harness.PlayTurn(shooter);
    EXPECT_EQ(harness.Messages(), (std::vector<std::string>{
                                      "bravo (blue) touched by alpha (blue) (life : -4) FRIENDLY FIRE !",
                                      "bravo died"}));
    const auto calls = harness.Calls("B");
    ASSERT_GE(calls.size(), 2u);
    // Bravo's last two calls must be the touch and then the death, in that order.
    EXPECT_EQ(calls[calls.size() - 2].command, BOT_TOUCHED);
    EXPECT_EQ(calls.back().command, BOT_DEAD);
    EXPECT_EQ(harness.CellAt(1, 0), uint32_t{CELL_DEAD});
    EXPECT_EQ(harness.game.BlueCount(), 1);
}

TEST(FireBullet, ZeroLifeDiesAtTheFirstHitEvenWithoutDamage) {
    // With damage 0, a life of 0 stays at 0 and counts as dead, while a life of 1 stays at 1 and
    // the bot lives.
    for (const auto& [life, dies] : std::vector<std::pair<int32_t, bool>>{{0, true}, {1, false}}) {
        GameHarness harness({"B.R"}, MakeRules(3, 1, 2, 0, life, 2, 1));
        CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Move(0, 0, 1, 0), Fire()}});
        harness.AddBot({"C", TEAM_RED, "c", {}});
        harness.Start();
        harness.PlayTurn(blue);
        harness.PlayTurn(blue);
        EXPECT_EQ(harness.game.RedCount(), dies ? 0 : 1) << life;
    }
}

TEST(FireBullet, ACellLeftByAQuittingBotStopsTheBulletHarmlessly) {
    GameHarness harness({"BR.R"}, rules);
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Move(0, 0, 1, 0), Fire()}});
    CBot& quitter = harness.AddBot({"C", TEAM_RED, "c", {Quit()}});
    harness.AddBot({"D", TEAM_RED, "d", {}});
    harness.Start();
    // The quitter plays first, so its cell at x = 1 is empty of a bot before the shot. The bullet
    // stops there, and d at x = 3 is never touched.
    harness.PlayTurn(quitter);
    harness.PlayTurn(blue);
    harness.PlayTurn(blue);
    EXPECT_TRUE(harness.Messages().empty());
    EXPECT_TRUE(harness.Calls("D", BOT_TOUCHED).empty());
}

TEST(ThrowGrenade, FliesUpToItsDistanceAndStopsBeforeObstacles) {
    struct Case {
        const char* what;
        std::string row;
        int32_t distance;
        int32_t lands;
        size_t frames;
    } cases[] = {
        {"open ground", "B.......", 3, 3, 4},
        {"distance 0 lands on the thrower", "B.......", 0, 0, 1},
        {"negative distance", "B.......", -5, 0, 1},
        {"huge distance stops in front of a wall", "B..X....", 2147483647, 2, 3},
        {"stops at the edge", "B...", 2147483647, 3, 4},
        {"stops in front of a bot", "B..R....", 100, 2, 3},
    };
    for (const Case& c : cases) {
        GameHarness harness({c.row, ".......R"}, rules);
        CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Move(0, 0, 1, 0), Grenade(c.distance)}});
        harness.AddBot({"C", TEAM_RED, "c", {}});
        harness.AddBot({"D", TEAM_RED, "d", {}});
        harness.Start();
        harness.PlayTurn(blue);
        const size_t from = harness.Calls().size();
        harness.PlayTurn(blue);
        EXPECT_EQ(FramesSince(harness, from).size(), c.frames) << c.what;
        ASSERT_EQ(harness.Grenades().size(), 1u) << c.what;
        EXPECT_EQ(harness.Grenades()[0].x, c.lands) << c.what;
        // Each bot starts with BotGrenades = 2, and one throw leaves 1.
        EXPECT_EQ(blue.grenadesLeft, 1) << c.what;
        // Only the landing cell carries the grenade flag. The cells it flew over are left clear.
        for (int32_t x = 0; x < static_cast<int32_t>(c.row.size()); ++x)
            EXPECT_EQ((harness.CellAt(x, 0) & CELL_GRENADE) != 0, x == c.lands) << c.what << " x " << x;
    }
}

TEST(ThrowGrenade, NeedsAFacingAndGrenadesLeft) {
    // BotGrenades is 1. The first Grenade comes before any Move and throws nothing, the second
    // throws, and the third finds none left.
    GameHarness harness({"B...", "...R"}, MakeRules(3, 1, 2, 1, 5, 1, 1));
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Grenade(2), Move(0, 0, 1, 0), Grenade(2), Grenade(2)}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    for (int i = 0; i < 4; ++i) harness.PlayTurn(blue);
    EXPECT_EQ(harness.Grenades().size(), 1u);
    EXPECT_EQ(blue.grenadesLeft, 0);
}

TEST(TickGrenades, ExplodesAfterItsDurationIntoEightRays) {
    // Duration 3, area 1: the grenade at (3, 2) explodes at the third tick after landing.
    GameHarness harness({".......", ".......", "B......", ".......", "......R"}, MakeRules(3, 1, 3, 1, 5, 2, 1));
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Move(0, 2, 1, 0), Grenade(3), Move(0, 0, 0, 0)}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    harness.PlayTurn(blue);
    harness.PlayTurn(blue);
    // Two ticks leave the grenade in place. Only the third reaches the duration of 3.
    harness.TickGrenades();
    harness.TickGrenades();
    EXPECT_EQ(harness.Grenades().size(), 1u);
    const size_t from = harness.Calls().size();
    harness.TickGrenades();
    EXPECT_TRUE(harness.Grenades().empty());
    // Rays in direction order, two cells each (area 1 covers area + 1 cells).
    const int32_t w = 7;
    // The order runs clockwise from up-left: up-left, up, up-right, right, down-right, down,
    // down-left, left, each ray stepping outward. The grenade's own cell is never marked.
    EXPECT_EQ(ShotCells(FramesSince(harness, from)),
              (std::vector<int32_t>{1 * w + 2, 0 * w + 1, 1 * w + 3, 0 * w + 3, 1 * w + 4, 0 * w + 5, 2 * w + 4,
                                    2 * w + 5, 3 * w + 4, 4 * w + 5, 3 * w + 3, 4 * w + 3, 3 * w + 2, 4 * w + 1,
                                    2 * w + 2, 2 * w + 1}));
    // The explosion clears the grenade flag from its cell.
    EXPECT_EQ(harness.CellAt(3, 2) & CELL_GRENADE, 0u);
}

TEST(BlastRay, AreaDecidesTheReachAndWallsShield) {
    struct Case {
        int32_t area;
        size_t frames;
    } cases[] = {{0, 8}, {2, 24}, {-1, 0}};
    for (const Case& c : cases) {
        GameHarness harness({".......", ".......", ".......", "...B...", ".......", "......R", "......."},
                            MakeRules(3, c.area, 1, 1, 5, 2, 1));
        CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Move(3, 3, 1, 0), Grenade(0)}});
        harness.AddBot({"C", TEAM_RED, "c", {}});
        harness.Start();
        harness.PlayTurn(blue);
        harness.PlayTurn(blue);
        const size_t from = harness.Calls().size();
        harness.TickGrenades();
        EXPECT_EQ(FramesSince(harness, from).size(), c.frames) << c.area;
        EXPECT_TRUE(harness.Messages().empty()) << "a bot on the grenade is not hurt";
    }
}

TEST(BlastRay, HitsDiagonalNeighboursAndKills) {
    GameHarness harness({"B..", ".R.", "..R"}, MakeRules(7, 5, 1, 1, 5, 2, 1));
    harness.AddBot({"A", TEAM_BLUE, "alpha", {}});
    harness.AddBot({"C", TEAM_RED, "charlie", {}});
    harness.AddBot({"D", TEAM_RED, "delta", {}});
    harness.Start();
    // With duration 1, a grenade whose third field is 0 explodes at the next tick. The next test
    // shows that -1 needs one tick more.
    harness.Grenades().push_back({0, 0, 0});
    harness.TickGrenades();
    // The ray toward (1, 1) hurts charlie only; delta behind it is shielded.
    EXPECT_EQ(harness.Messages(),
              (std::vector<std::string>{"charlie (red) touched by grenade (life : -2)", "charlie died"}));
    EXPECT_EQ(harness.Calls("C", BOT_TOUCHED)[0].args, (std::array<int32_t, 7>{1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(harness.CellAt(1, 1), uint32_t{CELL_DEAD});
    // Red falls from two bots to one.
    EXPECT_EQ(harness.game.RedCount(), 1);
}

TEST(TickGrenades, TwoGrenadesOnOneCellBothExplode) {
    GameHarness harness({"...", ".B.", "..R"}, MakeRules(1, 0, 1, 1, 50, 2, 1));
    harness.AddBot({"A", TEAM_BLUE, "a", {}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    // Area 0 makes each ray one cell long, so the down-right ray hits the blue bot at (1, 1) once
    // per explosion.
    harness.CellAt(0, 0) |= CELL_GRENADE;
    harness.Grenades() = {{0, 0, 0}, {0, 0, -1}};
    harness.TickGrenades();
    EXPECT_EQ(harness.Grenades().size(), 1u);
    // The first explosion clears the cell's grenade flag even though a second grenade is still
    // listed there. That grenade still explodes on the next tick.
    EXPECT_EQ(harness.CellAt(0, 0), 0u);
    harness.TickGrenades();
    EXPECT_TRUE(harness.Grenades().empty());
    EXPECT_EQ(harness.Calls("A", BOT_TOUCHED).size(), 2u);
}

TEST(Update, TheLastBotsOfBothTeamsDyingInOneBlastIsATie) {
    GameHarness harness({"B.R"}, MakeRules(10, 1, 1, 1, 5, 2, 1));
    harness.AddBot({"A", TEAM_BLUE, "a", {}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    // Damage 10 against life 5: the blast from (1, 0) kills both a and c, the last bot of each
    // team.
    harness.Grenades().push_back({1, 0, 0});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(harness.Update());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nGAME OVER - TIE\n");
    // The blast comes within this Update before a's turn, and a is already dead, so it never gets
    // a BOT_TURN.
    EXPECT_TRUE(harness.Calls("A", BOT_TURN).empty());
}

TEST(Update, TheCycleInWhichATeamFallsIsPlayedToItsEnd) {
    GameHarness harness({"RB.R"}, MakeRules(3, 1, 2, 10, 5, 2, 1));
    harness.AddBot({"A", TEAM_BLUE, "a", {}});
    harness.AddBot({"C", TEAM_RED, "c", {Move(1, 0, 1, 0), Fire()}});
    harness.AddBot({"D", TEAM_RED, "d", {}});
    harness.Start();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(harness.Update());
    EXPECT_FALSE(harness.Update());  // C kills the last blue bot, then D still plays
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nGAME OVER - RED TEAM WIN\n");
    // D gets a turn in each of the two Updates, including after blue is gone, so the cycle is
    // finished before the game ends.
    EXPECT_EQ(harness.Calls("D", BOT_TURN).size(), 2u);
}

}  // namespace
}  // namespace VK

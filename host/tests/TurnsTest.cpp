// Turns: moving and turning, talking, quitting, and the extra turns of shared time.
#include <gtest/gtest.h>

#include "GameHarness.h"

namespace VK {
namespace {

using namespace TestSupport;

const SRules rules = MakeRules(3, 1, 2, 1, 5, 2, 1);

struct MoveCase {
    const char* what;
    std::vector<std::string> rows;  // the blue bot starts on 'B'
    std::vector<Action> moves;
    int32_t x, y, facingX, facingY;
};

TEST(PlayTurn, MovesTurnsAndStepsByTheRules) {
    const MoveCase cases[] = {
        {"no facing takes the wanted one, clamped", {"B..", "...", "..R"}, {Move(0, 0, 5, -7)}, 0, 0, 1, -1},
        {"a different facing is dropped first", {"B..", "...", "..R"}, {Move(0, 0, 1, 0), Move(0, 0, 0, 1)}, 0, 0, 0, 0},
        {"the second identical move sets it", {"B..", "...", "..R"}, {Move(0, 0, 1, 0), Move(0, 0, 0, 1), Move(0, 0, 0, 1)}, 0, 0, 0, 1},
        {"unclamped wish differs from the clamped facing", {"B..", "...", "..R"}, {Move(0, 0, 1, 0), Move(0, 0, 5, 0)}, 0, 0, 0, 0},
        {"same wish keeps the facing", {"B..", "...", "..R"}, {Move(0, 0, 1, 0), Move(0, 0, 1, 0)}, 0, 0, 1, 0},
        {"diagonal step toward a far target", {"...", "B..", "..R"}, {Move(3, -2, 0, 0)}, 1, 0, 0, 0},
        {"own cell means no step", {"B..", "...", "..R"}, {Move(0, 0, 0, 0)}, 0, 0, 0, 0},
        {"walls block", {"BX.", "...", "..R"}, {Move(2, 0, 1, 0)}, 0, 0, 1, 0},
        {"bots block", {"BR.", "...", "..."}, {Move(2, 0, 1, 0)}, 0, 0, 1, 0},
        {"the edge blocks", {"B..", "...", "..R"}, {Move(-5, 0, -1, 0)}, 0, 0, -1, 0},
        {"extreme targets clamp without overflow", {"...", ".B.", "..R"}, {Move(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX)}, 0, 2, -1, 1},
        {"extreme targets the other way", {"...", ".B.", "R.."}, {Move(INT32_MAX, INT32_MIN, 0, 0)}, 2, 0, 0, 0},
    };
    for (const MoveCase& c : cases) {
        GameHarness harness(c.rows, rules);
        CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", c.moves});
        harness.AddBot({"C", TEAM_RED, "c", {}});
        harness.Start();
        for (size_t i = 0; i < c.moves.size(); ++i) harness.PlayTurn(blue);
        EXPECT_EQ(blue.x, c.x) << c.what;
        EXPECT_EQ(blue.y, c.y) << c.what;
        EXPECT_EQ(blue.facingX, c.facingX) << c.what;
        EXPECT_EQ(blue.facingY, c.facingY) << c.what;
        // The bot's cell shows its team and facing; nothing else carries its flag.
        const uint32_t cell = harness.CellAt(blue.x, blue.y);
        EXPECT_EQ(cell, CELL_BLUE | FacingBit(c.facingX, c.facingY)) << c.what;
        int flagged = 0;
        for (uint32_t word : harness.LiveCells()) flagged += (word & CELL_BLUE) != 0;
        EXPECT_EQ(flagged, 1) << c.what;
    }
}

TEST(PlayTurn, StepsOntoCorpsesAndGrenadesKeepingTheirFlags) {
    GameHarness harness({"B..", "..R"}, rules);
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Move(1, 0, 1, 0), Move(2, 0, 1, 0)}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    harness.CellAt(1, 0) = CELL_DEAD;
    harness.CellAt(2, 0) = CELL_GRENADE;
    harness.PlayTurn(blue);
    EXPECT_EQ(harness.CellAt(1, 0), uint32_t{CELL_DEAD | CELL_BLUE | 0x08});
    harness.PlayTurn(blue);
    EXPECT_EQ(harness.CellAt(1, 0), uint32_t{CELL_DEAD});
    EXPECT_EQ(harness.CellAt(2, 0), uint32_t{CELL_GRENADE | CELL_BLUE | 0x08});
}

TEST(PlayTurn, ABotThatWritesNothingFiresAlongItsFacing) {
    GameHarness harness({"B.R"}, rules);
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Move(0, 0, 1, 0), Raw(BOT_TURN)}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    harness.PlayTurn(blue);
    harness.PlayTurn(blue);
    EXPECT_EQ(harness.Messages(), (std::vector<std::string>{"c (red) touched by a (blue) (life : 4) "}));
}

TEST(PlayTurn, UnknownActionsAndWaitDoNothing) {
    for (int32_t command : {int32_t{ACT_WAIT}, 0, 1, 9, -1, INT32_MIN, INT32_MAX}) {
        GameHarness harness({"B.R"}, rules);
        CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Raw(command)}});
        harness.AddBot({"C", TEAM_RED, "c", {}});
        harness.Start();
        const auto live = harness.LiveCells();
        const size_t calls = harness.Calls().size();
        harness.PlayTurn(blue);
        EXPECT_EQ(harness.LiveCells(), live) << command;
        EXPECT_EQ(harness.Calls().size(), calls + 1) << command;  // only the turn itself
    }
}

TEST(PlayTurn, TalkGoesToEverybodyWithTheSpeakersTextAndArguments) {
    GameHarness harness({"BB.R"}, rules);
    CBot& speaker = harness.AddBot({"A", TEAM_BLUE, "a", {Talk("hello all")}});
    harness.AddBot({"B", TEAM_BLUE, "b", {}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    const size_t before = harness.Calls().size();
    harness.PlayTurn(speaker);
    const auto calls = harness.Calls();
    std::vector<std::string> after;
    for (size_t i = before; i < calls.size(); ++i) after.push_back(calls[i].who + std::to_string(calls[i].command));
    // Turn order is C, A, B: red first.
    EXPECT_EQ(after, (std::vector<std::string>{"A3", "R3", "C5", "A5", "B5", "R2"}));
    for (const SCall& call : harness.Calls("", BOT_TALK)) {
        if (call.who == "R") continue;
        EXPECT_EQ(call.text, "hello all");
        EXPECT_EQ(call.args, (std::array<int32_t, 7>{100, 101, 102, 103, 104, 105, 106}));
        EXPECT_EQ(call.width, 4);
    }
}

TEST(PlayTurn, TeamTalkGoesToTheSpeakersTeamOnly) {
    GameHarness harness({"BB.R"}, rules);
    CBot& speaker = harness.AddBot({"A", TEAM_BLUE, "a", {TeamTalk("go")}});
    harness.AddBot({"B", TEAM_BLUE, "b", {}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    harness.PlayTurn(speaker);
    EXPECT_EQ(harness.Calls("A", BOT_TEAM_TALK).size(), 1u);
    EXPECT_EQ(harness.Calls("B", BOT_TEAM_TALK).size(), 1u);
    EXPECT_EQ(harness.Calls("C", BOT_TEAM_TALK).size(), 0u);
    EXPECT_EQ(harness.Calls("B", BOT_TEAM_TALK)[0].args, (std::array<int32_t, 7>{200, 201, 202, 203, 204, 205, 206}));
    EXPECT_TRUE(harness.Messages().empty());
    EXPECT_EQ(harness.FrameCount(), 1u);
}

TEST(PlayTurn, WithoutChatTalkDoesNothing) {
    GameHarness harness({"B.R"}, MakeRules(3, 1, 2, 1, 5, 2, 0));
    CBot& speaker = harness.AddBot({"A", TEAM_BLUE, "a", {Talk("x"), TeamTalk("y")}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    const size_t before = harness.Calls().size();
    harness.PlayTurn(speaker);
    harness.PlayTurn(speaker);
    EXPECT_EQ(harness.Calls().size(), before + 2);
}

TEST(PlayTurn, QuittingLeavesTheFlaggedCellBehind) {
    GameHarness harness({"B.R"}, rules);
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Move(0, 0, 1, 0), Quit()}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    harness.PlayTurn(blue);
    harness.PlayTurn(blue);
    EXPECT_EQ(harness.game.BlueCount(), 0);
    EXPECT_EQ(harness.game.Bots().size(), 1u);
    EXPECT_EQ(harness.CellAt(0, 0), uint32_t{CELL_BLUE | 0x08});
    EXPECT_EQ(harness.Calls("A").back().command, BOT_DEAD);
}

TEST(PlayTurns, ABotKilledBeforeItsTurnDoesNotPlay) {
    // Red plays first and kills the blue bot that would play next.
    GameHarness harness({"BR.R"}, MakeRules(3, 1, 2, 10, 5, 2, 1));
    harness.AddBot({"A", TEAM_BLUE, "a", {Wait()}});
    harness.AddBot({"C", TEAM_RED, "c", {Move(0, 0, -1, 0), Fire()}});
    harness.AddBot({"D", TEAM_RED, "d", {}});
    harness.Start();
    harness.PlayTurns();
    harness.PlayTurns();
    EXPECT_EQ(harness.Calls("A", BOT_TURN).size(), 1u);
    EXPECT_EQ(harness.Calls("A").back().command, BOT_DEAD);
    EXPECT_EQ(harness.Calls("D", BOT_TURN).size(), 2u);  // the pass goes on after the killing
}

TEST(PlayTurns, SharedTimeGivesExtraTurnsToTheSideThatSpentNoMore) {
    // Totals at the start of the second pass; each call costs exactly 1 ms here.
    struct Case {
        float blueTime, redTime;
        size_t blueTurns, redTurns;
    } cases[] = {{0, 0, 2, 2}, {50, 40, 1, 2}, {40, 50, 2, 1}, {45, 45, 2, 2}};
    for (const Case& c : cases) {
        GameHarness harness({"B.R"}, rules);
        harness.AddBot({"A", TEAM_BLUE, "a", {}});
        harness.AddBot({"C", TEAM_RED, "c", {}});
        harness.Start();
        harness.Settings().sharedTime = true;
        harness.BlueTime() = c.blueTime - 1;
        harness.RedTime() = c.redTime - 1;
        harness.PlayTurns();
        EXPECT_EQ(harness.Calls("A", BOT_TURN).size(), c.blueTurns) << c.blueTime << " " << c.redTime;
        EXPECT_EQ(harness.Calls("C", BOT_TURN).size(), c.redTurns) << c.blueTime << " " << c.redTime;
    }
}

TEST(PlayTurns, SharedTimeComparesTheTotalsAfreshBeforeEachBot) {
    GameHarness harness({"B.RR"}, rules);
    harness.AddBot({"A", TEAM_BLUE, "a", {}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.AddBot({"D", TEAM_RED, "d", {}});
    harness.Start();
    harness.Settings().sharedTime = true;
    // After the first pass (C, A, D): blue 50, red 49. C's extra turn brings red to 50,
    // which lets A play again, which lets D play again.
    harness.BlueTime() = 49;
    harness.RedTime() = 47;
    harness.PlayTurns();
    for (const char* tag : {"A", "C", "D"}) EXPECT_EQ(harness.Calls(tag, BOT_TURN).size(), 2u) << tag;
}

}  // namespace
}  // namespace VK

// Match start: rules, joining, placing and the turn order.
#include <gtest/gtest.h>

#include "GameHarness.h"
#include "game/Random.h"

namespace VK {
namespace {

using namespace TestSupport;

const SRules rules = MakeRules(3, 1, 2, 1, 5, 2, 1);

std::vector<std::string> Sequence(const GameHarness& harness) {
    std::vector<std::string> sequence;
    for (const SCall& call : harness.Calls()) sequence.push_back(call.who + std::to_string(call.command));
    return sequence;
}

TEST(Start, CallOrderIsStartRulesThenJoinAndPlaceBotByBot) {
    GameHarness harness({"B..R"}, rules);
    harness.AddBot({"A", TEAM_BLUE, "alpha", {}});
    harness.AddBot({"C", TEAM_RED, "charlie", {}});
    harness.Start();
    EXPECT_EQ(Sequence(harness), (std::vector<std::string>{"R0", "A0", "C0", "A1", "A2", "C1", "C2"}));
    const auto placed = harness.Calls("C", BOT_PLACED);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].args, (std::array<int32_t, 7>{3, 0, 0, 0, 0, 0, 0}));
    // A joining bot sees the bots placed before it.
    EXPECT_EQ(harness.Calls("C", BOT_JOIN)[0].cells, (std::vector<uint32_t>{CELL_BLUE, 0, 0, 0}));
    EXPECT_EQ(harness.LiveCells(), (std::vector<uint32_t>{CELL_BLUE, 0, 0, CELL_RED}));
}

TEST(Start, JoinArgumentsAreFourDrawsInReverseOrder) {
    SeedRandom(1);
    GameHarness harness({"B..R"}, rules);
    harness.AddBot({"A", TEAM_BLUE, "alpha", {}});
    harness.AddBot({"C", TEAM_RED, "charlie", {}});
    harness.Start();
    SeedRandom(1);
    int32_t draws[8];
    for (int32_t& draw : draws) draw = NextRandom();
    EXPECT_EQ(harness.Calls("A", BOT_JOIN)[0].args, (std::array<int32_t, 7>{draws[3], draws[2], draws[1], draws[0]}));
    EXPECT_EQ(harness.Calls("C", BOT_JOIN)[0].args, (std::array<int32_t, 7>{draws[7], draws[6], draws[5], draws[4]}));
}

TEST(Start, BadJoinAnswersAreRejectedWithoutCounting) {
    struct Case {
        const char* what;
        std::function<bool(SExchange&)> answer;
    } cases[] = {
        {"team 0", [](SExchange& e) { return e.command == BOT_JOIN && (e.args[1] = 0, true); }},
        {"wrong command", [](SExchange& e) { return e.command == BOT_JOIN && (e.command = 2, e.args[1] = TEAM_RED, true); }},
        {"team of both flags", [](SExchange& e) { return e.command == BOT_JOIN && (e.args[1] = TEAM_RED | TEAM_BLUE, true); }},
        {"throws", [](SExchange& e) -> bool { if (e.command == BOT_JOIN) { e.command = 1; e.args[1] = TEAM_RED; throw 1; } return false; }},
    };
    for (const Case& c : cases) {
        GameHarness harness({"B..R"}, rules);
        harness.AddBot({"A", TEAM_BLUE, "alpha", {}});
        harness.AddBot({"X", TEAM_RED, "x", {}, c.answer});
        harness.Start();
        EXPECT_EQ(harness.game.BlueCount(), 1) << c.what;
        EXPECT_EQ(harness.game.RedCount(), 0) << c.what;
        ASSERT_EQ(harness.game.Bots().size(), 1u) << c.what;
        const auto calls = harness.Calls("X");
        ASSERT_EQ(calls.size(), 3u) << c.what;
        EXPECT_EQ(calls[2].command, BOT_DEAD) << c.what;
        EXPECT_EQ(harness.LiveCells(), (std::vector<uint32_t>{CELL_BLUE, 0, 0, 0})) << c.what;
    }
}

TEST(Start, BotsBeyondTheSpawnPointsOfTheirTeamAreRemoved) {
    GameHarness harness({"B.RR"}, rules);
    harness.AddBot({"A", TEAM_BLUE, "a1", {}});
    harness.AddBot({"B", TEAM_BLUE, "a2", {}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    EXPECT_EQ(harness.game.BlueCount(), 1);
    EXPECT_EQ(harness.game.RedCount(), 1);
    const auto second = harness.Calls("B");
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[1].command, BOT_JOIN);
    EXPECT_EQ(second[2].command, BOT_DEAD);
    EXPECT_EQ(harness.game.Map()->redSpawns, (std::vector<SPoint>{{3, 0}}));  // the unused one stays
    EXPECT_EQ(harness.LiveCells(), (std::vector<uint32_t>{CELL_BLUE, 0, CELL_RED, 0}));
}

TEST(Start, TurnOrderAlternatesRedAndBlueRedFirst) {
    GameHarness harness({"BBB..RR"}, rules);
    for (const auto& [tag, team] : std::vector<std::pair<std::string, int32_t>>{
             {"B1", TEAM_BLUE}, {"R1", TEAM_RED}, {"B2", TEAM_BLUE}, {"B3", TEAM_BLUE}, {"R2", TEAM_RED}})
        harness.AddBot({tag, team, tag, {}});
    harness.Start();
    std::vector<std::string> order;
    for (const auto& bot : harness.game.Bots()) order.push_back(bot->name);
    EXPECT_EQ(order, (std::vector<std::string>{"R1", "B1", "R2", "B2", "B3"}));
    for (const auto& bot : harness.game.Bots()) {
        EXPECT_EQ(bot->life, 5);
        EXPECT_EQ(bot->grenadesLeft, 2);
    }
}

TEST(Update, AllBlueMatchEndsAfterItsFirstCycle) {
    GameHarness harness({"BB.."}, rules);
    harness.AddBot({"A", TEAM_BLUE, "a", {}});
    harness.AddBot({"B", TEAM_BLUE, "b", {}});
    harness.Start();
    EXPECT_FALSE(harness.game.Update());
    EXPECT_EQ(harness.Calls("A", BOT_TURN).size(), 1u);
    EXPECT_EQ(harness.Calls("B", BOT_TURN).size(), 1u);
}

TEST(Destruction, StopsTheRendererThenTouchesTheBotsStillInPlay) {
    auto harness = std::make_unique<GameHarness>(std::vector<std::string>{"B.RR"}, rules);
    harness->AddBot({"A", TEAM_BLUE, "a", {Quit()}});
    harness->AddBot({"C", TEAM_RED, "c", {}});
    harness->AddBot({"D", TEAM_RED, "d", {}});
    harness->Start();
    harness->game.Update();
    const size_t before = harness->Calls().size();
    harness->DestroyGame();
    const auto calls = harness->Calls();
    std::vector<std::string> tail;
    for (size_t i = before; i < calls.size(); ++i)
        tail.push_back(calls[i].who + std::to_string(calls[i].command) + ":" + std::to_string(calls[i].args[0]));
    EXPECT_EQ(tail, (std::vector<std::string>{"R1:0", "C7:0", "D7:0"}));
}

}  // namespace
}  // namespace VK

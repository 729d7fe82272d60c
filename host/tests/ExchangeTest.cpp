// The exchange record and the calls into plug-ins: throttle, messages, failures.
#include <gtest/gtest.h>

#include <cstring>

#include "GameHarness.h"

namespace VK {
namespace {

using namespace TestSupport;

// Seven rule numbers; the SendRules test below expects them back unchanged as the BOT_RULES
// arguments.
const SRules rules = MakeRules(3, 1, 2, 1, 5, 2, 1);

// One throttle case: the rendering speed, how many frame requests are made, and how many frames
// should be drawn.
struct ThrottleCase {
    int32_t speed;
    size_t requests;
    size_t drawn;
};

TEST(Render, FrameRequestsFollowTheRenderingSpeed) {
    // Speed n >= 0 draws one frame every n+1 requests (speed 2: 9 requests give 3, 8 give 2);
    // speed -n draws n frames per request (-2: 3 requests give 6); INT32_MAX draws none in 50.
    const ThrottleCase cases[] = {{0, 6, 6}, {1, 6, 3}, {2, 9, 3}, {2, 8, 2}, {-2, 3, 6}, {-3, 1, 3},
                                  {2147483647, 50, 0}};
    for (const ThrottleCase& c : cases) {
        GameHarness harness({"B.R"}, rules);
        harness.Settings().renderingSpeed = c.speed;
        for (size_t i = 0; i < c.requests; ++i) harness.Render(nullptr);
        EXPECT_EQ(harness.FrameCount(), c.drawn) << "speed " << c.speed;
    }
}

TEST(Render, SpeedTwoDrawsTheThirdSixthAndNinthRequest) {
    GameHarness harness({"B.R"}, rules);
    harness.Settings().renderingSpeed = 2;
    std::vector<size_t> drawnAt;
    for (size_t request = 1; request <= 9; ++request) {
        const size_t before = harness.FrameCount();
        harness.Render(nullptr);
        if (harness.FrameCount() > before) drawnAt.push_back(request);
    }
    // The frame is drawn on the last request of each group of three, not the first.
    EXPECT_EQ(drawnAt, (std::vector<size_t>{3, 6, 9}));
}

TEST(Render, MessagesIgnoreTheSpeedAndCarryNoMap) {
    GameHarness harness({"B.R"}, rules);
    harness.Settings().renderingSpeed = 5;
    harness.Start();
    harness.Exchange().command = 77;
    harness.Render("hello");
    EXPECT_EQ(harness.Exchange().command, 77);  // the caller's command survives
    // Exactly one RENDER_TEXT call is made despite speed 5, and its width and height are 0 because
    // no map is attached.
    const auto texts = harness.Calls("R", RENDER_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "hello");
    EXPECT_EQ(texts[0].width, 0);
    EXPECT_EQ(texts[0].height, 0);
}

TEST(Render, FramesCarryTheLiveMap) {
    GameHarness harness({"BXR"}, rules);
    harness.AddBot({"A", TEAM_BLUE, "a"});
    harness.AddBot({"C", TEAM_RED, "c"});
    harness.Start();
    harness.Render(nullptr);
    const auto frames = harness.Calls("R", RENDER_FRAME);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].mapId, 42);
    EXPECT_EQ(frames[0].width, 3);
    // The map row B, X, R reaches the renderer as blue, wall and red cells, in that order.
    EXPECT_EQ(frames[0].cells, (std::vector<uint32_t>{CELL_BLUE, CELL_WALL, CELL_RED}));
}

TEST(Render, AFailingRendererIsToldOnceAndTheMatchGoesOn) {
    GameHarness harness({"B.R"}, rules);
    harness.Start();
    harness.rendererThrows = true;
    // Speed -2 makes one request draw two frames, so two failures are expected.
    harness.Settings().renderingSpeed = -2;
    harness.Render(nullptr);
    // Two frames, each failing, each reported once; the report itself fails and is dropped.
    const auto calls = harness.Calls("R");
    ASSERT_GE(calls.size(), 4u);
    std::vector<std::string> seen;
    for (size_t i = calls.size() - 4; i < calls.size(); ++i)
        seen.push_back(calls[i].command == RENDER_FRAME ? "FRAME" : calls[i].text);
    EXPECT_EQ(seen, (std::vector<std::string>{"FRAME", "UNKNOWN RENDERER ERROR", "FRAME", "UNKNOWN RENDERER ERROR"}));
}

TEST(CallBot, AThrowingBotIsReportedByNameAndKeepsItsCommand) {
    GameHarness harness({"R.B"}, rules);
    // Writes a move with argument 77 and then throws, to see what survives of the record from a
    // failing call.
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "alpha", {}, [](SExchange& e) {
                                     if (e.command != BOT_TURN) return false;
                                     e.command = ACT_MOVE;
                                     e.args[0] = 77;
                                     throw 5;
                                 }});
    harness.AddBot({"B", TEAM_RED, "bravo", {}});
    harness.Start();
    harness.Settings().sharedTime = true;
    const float blueTime = harness.BlueTime();
    harness.PlayTurn(blue);
    EXPECT_EQ(harness.Messages(), (std::vector<std::string>{"alpha BOT CAUSED AN UNKNOWN ERROR"}));
    // The move is carried out with cleared arguments: one step toward (0, 0).
    EXPECT_EQ(blue.x, 1);
    EXPECT_EQ(harness.BlueTime(), blueTime);  // a failed call costs nothing
}

int clockReads = 0;
// Each read returns 7 more than the last, so the two reads around one call differ by exactly 7.
uint32_t CountingClock() { return static_cast<uint32_t>(++clockReads) * 7; }

TEST(CallBot, UnderSharedTimeEveryCallCostsItsTeamItsTimePlusOneMillisecond) {
    GameHarness harness({"B.R"}, rules);
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Wait(), Wait()}});
    CBot& red = harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.Start();
    harness.Settings().sharedTime = true;
    harness.SetClock(CountingClock);
    harness.BlueTime() = harness.RedTime() = 0;
    harness.PlayTurn(blue);
    harness.PlayTurn(red);
    EXPECT_EQ(harness.BlueTime(), 8.0f);  // the clock moves 7 between the two reads
    EXPECT_EQ(harness.RedTime(), 8.0f);
}

TEST(CallBot, WithoutSharedTimeTheClockIsNotRead) {
    GameHarness harness({"B.R"}, rules);
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Wait()}});
    harness.AddBot({"C", TEAM_RED, "c", {}});
    harness.SetClock(CountingClock);
    // Reset after SetClock and before Start, so any read during Start or the turn would be
    // counted.
    clockReads = 0;
    harness.Start();
    harness.PlayTurn(blue);
    EXPECT_EQ(clockReads, 0);
}

TEST(SendRules, AThrowingBotIsReportedWithItsEmptyName) {
    GameHarness harness({"B.R"}, rules);
    harness.AddBot({"A", TEAM_BLUE, "alpha", {}, [](SExchange& e) {
                        if (e.command == BOT_RULES) throw 1;
                        return false;
                    }});
    harness.AddBot({"B", TEAM_RED, "bravo", {}});
    harness.Start();
    // The report starts with a space because the name is still empty when the BOT_RULES call
    // throws.
    EXPECT_EQ(harness.Messages(), (std::vector<std::string>{" BOT CAUSED AN UNKNOWN ERROR"}));
    const auto rulesCall = harness.Calls("B", BOT_RULES);
    ASSERT_EQ(rulesCall.size(), 1u);
    EXPECT_EQ(rulesCall[0].args, (std::array<int32_t, 7>{3, 1, 2, 1, 5, 2, 1}));
    // The rules call carries the seven rule numbers and no map cells.
    EXPECT_TRUE(rulesCall[0].cells.empty());
}

TEST(CallBot, ABotScribblingOverTheRecordChangesNothingLive) {
    GameHarness harness({"B.X.R"}, rules);
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {Wait()}, [](SExchange& e) {
                                     if (e.command != BOT_TURN) return false;
                                     // Overwrites every cell through the record's pointer first,
                                     // then wipes the whole record including that pointer.
                                     for (int32_t i = 0; i < e.width * e.height; ++i) e.cells[i] = -1;
                                     std::memset(&e, 0xFF, sizeof e);  // cells pointer and text too
                                     return true;
                                 }});
    harness.AddBot({"B", TEAM_RED, "b", {}});
    harness.Start();
    // Snapshot of the live map; after the scribbling turn, both the live cells and the next
    // rendered frame must still match it.
    const auto live = harness.LiveCells();
    harness.PlayTurn(blue);  // command -1: nothing
    EXPECT_EQ(harness.LiveCells(), live);
    harness.Render(nullptr);
    EXPECT_EQ(harness.Calls("R", RENDER_FRAME).back().cells, live);
}

TEST(CallBot, TextWithoutNulIsReadAsItsFirst1023Characters) {
    GameHarness harness({"B.R"}, rules);
    CBot& blue = harness.AddBot({"A", TEAM_BLUE, "a", {}, [](SExchange& e) {
                                     if (e.command == BOT_JOIN) {
                                         e.command = BOT_JOIN;
                                         e.args[1] = TEAM_BLUE;
                                         std::memset(e.text, 'n', sizeof e.text);
                                         return true;
                                     }
                                     if (e.command != BOT_TURN) return false;
                                     e.command = ACT_TALK;
                                     std::memset(e.text, 't', sizeof e.text);
                                     return true;
                                 }});
    harness.AddBot({"B", TEAM_RED, "b", {}});
    harness.Start();
    // A join name that fills the whole text buffer with no terminator is kept as its first 1023
    // characters.
    EXPECT_EQ(blue.name, std::string(1023, 'n'));
    harness.PlayTurn(blue);
    EXPECT_EQ(harness.Messages().back(), std::string(1023, 't'));
    // The red bot, told of the talk through BOT_TALK, receives the same cut text.
    for (const SCall& call : harness.Calls("B", BOT_TALK)) EXPECT_EQ(call.text, std::string(1023, 't'));
}

TEST(Format, CutsLongOutputTo1023Characters) {
    char buffer[EXCHANGE_TEXT_SIZE];
    const std::string name(2000, 'x');
    // A 2000-character name overflows the buffer; Format keeps 1023 characters, as strlen shows.
    Format(buffer, "%s died", name.c_str());
    EXPECT_EQ(std::strlen(buffer), 1023u);
}

TEST(CellAt, OutsideTheMapGivesTheAllOnesDummy) {
    GameHarness harness({"B.R"}, rules);
    // Each pair lies off the 3-by-1 map: to the left, to the right, below, and at the extreme
    // coordinate values.
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {3, 0}, {0, 1}, {INT32_MIN, INT32_MAX}}) {
        uint32_t& dummy = harness.CellAt(x, y);
        EXPECT_EQ(dummy, 0xFFFFFFFFu);
        dummy = 0;  // a careless write does not stick
    }
    EXPECT_EQ(harness.CellAt(-1, -1), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace VK

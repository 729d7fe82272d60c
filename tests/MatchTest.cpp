// Whole matches of the real program: the order and contents of every plug-in call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;

// The talk test appends "Chat 0" to these rules to turn chat off.
const std::string rules = TestSupport::duelRules;

// renderingSpeed only reaches AddDuel. The renderer is added with no script, so it only records.
void Duel(Arena& arena, int renderingSpeed) {
    TestSupport::AddDuel(arena, renderingSpeed);
    arena.AddRenderer("R/r.so");
}

// Keeps the lines that begin with prefix, in trace order. rfind(prefix, 0) checks only position 0.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> selected;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(selected),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return selected;
}

// The whole trace must be equal, so an extra, missing or reordered call fails. n counts each bot's
// calls on its own, and map=42,4,1 reads id, width and height, so each cells list has four
// entries.
TEST(Match, DuelCallByCall) {
    Arena arena;
    Duel(arena, 0);
    const auto result = arena.Run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.output.ends_with("Using map : M/m.cfg\n\nGAME OVER - RED TEAM WIN\n\nPress <return> to exit\n"))
        << result.output;
    // Shuffled order b, a. Four join values each, the first drawn last, after the two
    // draws of the shuffle.
    EXPECT_EQ(arena.Trace(), (std::vector<std::string>{
        "R: CMD 0 0 0",
        "B: n=1 cmd=0 map=0,0,0 args=3,1,2,3,5,1,1 text=[]",
        "A: n=1 cmd=0 map=0,0,0 args=3,1,2,3,5,1,1 text=[]",
        "B: n=2 cmd=1 map=42,4,1 args=15724,19169,26500,6334,0,0,0 text=[] cells=0,0,0,0",
        "B: n=3 cmd=2 map=42,4,1 args=3,0,0,0,0,0,0 text=[] cells=0,0,0,400",
        "A: n=2 cmd=1 map=42,4,1 args=24464,26962,29358,11478,0,0,0 text=[] cells=0,0,0,400",
        "A: n=3 cmd=2 map=42,4,1 args=0,0,0,0,0,0,0 text=[] cells=200,0,0,400",
        // cycle 1: bob turns left and steps; alice waits
        "B: n=4 cmd=3 map=42,4,1 args=3,0,0,0,0,0,0 text=[] cells=200,0,0,400",
        "A: n=4 cmd=3 map=42,4,1 args=0,0,0,0,0,0,0 text=[] cells=200,0,480,0",
        "R: FRAME 42 4 1 200,0,480,0",
        // cycle 2: the bullet passes (1, 0) and hits alice on (0, 0)
        "B: n=5 cmd=3 map=42,4,1 args=2,0,-1,0,0,0,0 text=[] cells=200,0,480,0",
        "R: FRAME 42 4 1 200,2000,480,0",
        "R: FRAME 42 4 1 2200,0,480,0",
        "A: n=5 cmd=7 map=42,4,1 args=0,0,-1,0,0,0,0 text=[] cells=200,0,480,0",
        "R: TEXT 0 0 [alice (blue) touched by bob (red) (life : 2) ]",
        "A: n=6 cmd=3 map=42,4,1 args=0,0,0,0,0,0,0 text=[] cells=200,0,480,0",
        "R: FRAME 42 4 1 200,0,480,0",
        // cycle 3: the second hit kills
        "B: n=6 cmd=3 map=42,4,1 args=2,0,-1,0,0,0,0 text=[] cells=200,0,480,0",
        "R: FRAME 42 4 1 200,2000,480,0",
        "R: FRAME 42 4 1 2200,0,480,0",
        "A: n=7 cmd=7 map=42,4,1 args=0,0,-1,0,0,0,0 text=[] cells=200,0,480,0",
        "R: TEXT 0 0 [alice (blue) touched by bob (red) (life : -1) ]",
        "R: TEXT 0 0 [alice died]",
        "A: n=8 cmd=6 map=42,4,1 args=0,0,0,0,0,0,0 text=[] cells=800,0,480,0",
        "R: FRAME 42 4 1 800,0,480,0",
        // the end: the renderer first, then the bots still in play
        "R: CMD 1 0 0",
        "B: n=7 cmd=7 map=42,4,1 args=0,0,0,0,0,0,0 text=[] cells=800,0,480,0",
    }));
}

TEST(Match, RenderingSpeedThrottlesFramesButNotMessages) {
    // The duel asks for seven frames.
    const std::pair<int, size_t> cases[] = {{0, 7}, {1, 3}, {2, 2}, {-2, 14}, {1000, 0}};
    for (const auto& [speed, frames] : cases) {
        Arena arena;
        Duel(arena, speed);
        ASSERT_EQ(arena.Run().exitCode, 0);
        const auto trace = arena.Trace();
        EXPECT_EQ(Matching(trace, "R: FRAME").size(), frames) << "speed " << speed;
        EXPECT_EQ(Matching(trace, "R: TEXT").size(), 3u) << "speed " << speed;
    }
}

TEST(Match, RunsTheSameWayTwiceWithoutRandomness) {
    Arena first, second;
    Duel(first, 0);
    Duel(second, 0);
    // Only the first arena gets a stray B/b.so.extra. Equal traces show that such a file changes
    // neither the bots nor the order of calls.
    first.Write("B/b.so.extra", "");
    ASSERT_EQ(first.Run().exitCode, 0);
    ASSERT_EQ(second.Run().exitCode, 0);
    EXPECT_EQ(first.Trace(), second.Trace());
}

TEST(Match, TalkReachesEverybodyAndTeamTalkOnlyTheTeam) {
    for (const bool chat : {true, false}) {
        Arena arena;
        arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\n");
        arena.AddRenderer("R/r.so");
        // Appending "Chat 0" must remove every talk call and every TEXT line.
        arena.Write("Ru/x.cfg", rules + (chat ? "" : "Chat 0\n"));
        arena.Write("M/m.cfg", "Width 3\nHeight 2\nId 1\nB . R\nB . .\n");
        arena.AddBot("B/a.so", "A 512 alice\nTEAMTALK hi team\n");
        arena.AddBot("B/b.so", "B 1024 bob\nTALK hello all\n");
        arena.AddBot("B/c.so", "C 512 carol\nWAIT\n");
        ASSERT_EQ(arena.Run().exitCode, 0);
        const auto trace = arena.Trace();
        std::vector<std::string> talk;
        for (const std::string& line : trace) {
            // Keeps talk calls to bots and renderer TEXT lines, and cuts off " cells=" so
            // positions don't matter. Renderer lines have no cells, and substr(0, npos) keeps them
            // whole.
            if (line.find(" cmd=4 ") != std::string::npos || line.find(" cmd=5 ") != std::string::npos ||
                line.rfind("R: TEXT", 0) == 0)
                talk.push_back(line.substr(0, line.find(" cells=")));
        }
        // With chat on, TALK reaches all three bots, the speaker included. TEAMTALK reaches only
        // the blue (512) bots C and A, with no renderer line.
        if (!chat) {
            EXPECT_TRUE(talk.empty());
            continue;
        }
        // Shuffled c, b, a; turn order bob, carol, alice.
        EXPECT_EQ(talk, (std::vector<std::string>{
                            "R: TEXT 0 0 [hello all]",
                            "B: n=5 cmd=5 map=1,3,2 args=100,101,102,103,104,105,106 text=[hello all]",
                            "C: n=4 cmd=5 map=1,3,2 args=100,101,102,103,104,105,106 text=[hello all]",
                            "A: n=4 cmd=5 map=1,3,2 args=100,101,102,103,104,105,106 text=[hello all]",
                            "C: n=6 cmd=4 map=1,3,2 args=200,201,202,203,204,205,206 text=[hi team]",
                            "A: n=6 cmd=4 map=1,3,2 args=200,201,202,203,204,205,206 text=[hi team]",
                        }));
    }
}

TEST(Match, BotFilesLinkedToOneLibraryAreSeparateBots) {
    Arena arena;
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", rules);
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 1\nB B B R\n");
    arena.AddBot("B/a.so", "A 512 alice\n");
    arena.AddBot("B/r.so", "R 1024 red\n");
    // The relative target "a.so" is resolved inside B/, so b.so is a symlink and c.so a hard link
    // to one library: four bots in the list.
    ASSERT_EQ(symlink("a.so", (arena.Path() + "/B/b.so").c_str()), 0);
    ASSERT_EQ(link((arena.Path() + "/B/a.so").c_str(), (arena.Path() + "/B/c.so").c_str()), 0);
    const auto result = arena.Run();
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("Bots list  : 00 01 02 03 \n"), std::string::npos) << result.output;
    // Each of the three copies counts its own calls: rules, join and placing are calls
    // 1, 2 and 3 of every one of them.
    const auto trace = arena.Trace();
    // Three lines each for calls 1, 2 and 3 show that the three files' counters each start at 1
    // instead of running on from one shared count.
    EXPECT_EQ(Matching(trace, "A: n=1 cmd=0 ").size(), 3u);
    EXPECT_EQ(Matching(trace, "A: n=2 cmd=1 ").size(), 3u);
    EXPECT_EQ(Matching(trace, "A: n=3 cmd=2 ").size(), 3u);
}

}  // namespace
}  // namespace VK

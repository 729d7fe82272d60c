// Every worked example of docs/rules.md, played by the real Varnok: if the host changes,
// the guide's examples fail here before a bot writer finds out.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;

// The guide's example configuration and rules.
const std::string guideConfig =
    "Renderers Renderers\nRenderer rec\nRules Rules\nRule guide\nBots Bots\nMaps Maps\nMap example\n"
    "GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\n";
const std::string guideRules = TestSupport::standardRules;

struct SGame {
    std::string output;
    std::vector<std::string> trace;
};

// One match: the map's grid rows, then each bot as (file, script).
SGame Play(const std::string& grid, const std::vector<std::pair<std::string, std::string>>& bots,
           const std::string& config = guideConfig, const std::string& renderer = "") {
    Arena arena;
    arena.Write("config.cfg", config);
    if (renderer.empty()) arena.AddRenderer("Renderers/rec.so");
    else arena.Copy(renderer, "Renderers/rec.so");
    arena.Write("Rules/guide.cfg", guideRules);
    std::istringstream rows(grid);
    std::string first;
    std::getline(rows, first);
    const size_t width = (first.size() + 1) / 2;
    const size_t height = static_cast<size_t>(std::count(grid.begin(), grid.end(), '\n'));
    arena.Write("Maps/example.cfg", "Width " + std::to_string(width) + "\nHeight " + std::to_string(height) + "\nId 1\n" + grid);
    for (const auto& [file, script] : bots) arena.AddBot("Bots/" + file, script);
    const auto result = arena.Run("\n", 30);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return {result.output, arena.Trace()};
}

// The args of a bot's calls with one command code, in order: "x,y,dx,dy" of the first four.
std::vector<std::string> Calls(const SGame& game, const std::string& tag, int command) {
    std::vector<std::string> args;
    const std::string prefix = tag + ": ";
    const std::string code = " cmd=" + std::to_string(command) + " ";
    for (const std::string& line : game.trace) {
        if (line.rfind(prefix, 0) != 0 || line.find(code) == std::string::npos) continue;
        const size_t at = line.find("args=") + 5;
        std::string four = line.substr(at, line.find(' ', at) - at);
        for (int commas = 0, i = 0; i < static_cast<int>(four.size()); ++i)
            if (four[static_cast<size_t>(i)] == ',' && ++commas == 4) four.resize(static_cast<size_t>(i));
        args.push_back(four);
    }
    return args;
}

std::vector<std::string> Messages(const SGame& game) {
    std::vector<std::string> texts;
    for (const std::string& line : game.trace)
        if (line.rfind("R: TEXT", 0) == 0) texts.push_back(line.substr(line.find('[')));
    return texts;
}

// Where the first line holding `a` comes before the first holding `b`.
bool Before(const SGame& game, const std::string& a, const std::string& b) {
    const auto find = [&](const std::string& part) {
        return std::find_if(game.trace.begin(), game.trace.end(),
                            [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    return find(a) < find(b);
}

TEST(RulesGuide, MovesAndFacings) {
    const SGame game = Play("B . . . .\n. . X . .\n. . . . R\n",
                            {{"alice.so", "A 512 alice\nMOVE 9 9 1 0\nMOVE 9 1 0 1\nMOVE 9 1 0 1\nFIRE\nMOVE 0 0 0 -1\nWAIT\n"},
                             {"bob.so", "B 1024 bob\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\n"}});
    // Each BOT_TURN tells the bot its cell and facing after its previous action.
    EXPECT_EQ(Calls(game, "A", 3), (std::vector<std::string>{
                                       "0,0,0,0",  // placed, no facing
                                       "1,1,1,0",  // a diagonal step toward (9, 9); facing east
                                       "1,1,0,0",  // the wall at (2, 1) blocks; the new facing only drops the old
                                       "1,1,0,1",  // the second move sets it
                                       "1,1,0,1",  // the bullet flew south, through (1, 2), off the map
                                       "0,0,0,0",  // facing (0, -1) differs from (0, 1): dropped; a step to (0, 0)
                                       "0,0,0,0",  // the script's end: the bot quits
                                   }));
}

TEST(RulesGuide, Bullets) {
    const SGame game = Play("B . . . R\n", {{"alice.so", "A 512 alice\nFIRE\nMOVE 0 0 1 0\nFIRE\nWAIT\n"},
                                            {"bob.so", "B 1024 bob\nWAIT\nWAIT\nWAIT\nWAIT\n"}});
    // The first FIRE has no facing: nothing. The second travels (1,0), (2,0), (3,0) and hits bob.
    EXPECT_EQ(Messages(game), (std::vector<std::string>{"[bob (red) touched by alice (blue) (life : 2) ]"}));
    EXPECT_EQ(Calls(game, "B", 7).front(), "4,0,1,0");  // BOT_TOUCHED: bob's cell, the bullet's direction
    // One frame for each cell the bullet passes, bob's cell included: cells 1 to 4 carry 0x2000.
    std::vector<std::string> shots;
    const std::string frame = "R: FRAME 1 5 1 ";
    for (const std::string& line : game.trace)
        if (line.rfind(frame, 0) == 0 && (line.find("2000") != std::string::npos || line.find("2400") != std::string::npos))
            shots.push_back(line.substr(frame.size()));
    EXPECT_EQ(shots, (std::vector<std::string>{"208,2000,0,0,400", "208,0,2000,0,400", "208,0,0,2000,400", "208,0,0,0,2400"}));
}

TEST(RulesGuide, GrenadesAndTheirBlast) {
    const SGame game = Play("B . . . . . .\n. . . . . . .\n. . . . . . R\n",
                            {{"alice.so", "A 512 alice\nMOVE 0 0 1 0\nGRENADE 4\nWAIT\nWAIT\nWAIT\nGRENADE 1\n"},
                             {"bob.so", "B 1024 bob\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\n"}});
    // Thrown in cycle 2 from (0, 0), it flies 4 cells to (4, 0) and lies there (cells show 1000).
    EXPECT_TRUE(std::any_of(game.trace.begin(), game.trace.end(), [](const std::string& line) {
        return line.rfind("A: ", 0) == 0 && line.find(" cmd=3 ") != std::string::npos && line.find("cells=208,0,0,0,1000,0,0") != std::string::npos;
    }));
    // It explodes at the start of cycle 4, after alice's third turn and before her fourth; the
    // down-right ray covers (5, 1) and (6, 2), where bob stands.
    // (Each bot counts its calls in n: rules, join, placed, then its turns from n=4.)
    EXPECT_TRUE(Before(game, "A: n=6 ", "B: n=7 cmd=7"));
    EXPECT_TRUE(Before(game, "B: n=7 cmd=7", "A: n=7 "));
    EXPECT_EQ(Calls(game, "B", 7).front(), "6,2,1,1");
    EXPECT_EQ(Messages(game), (std::vector<std::string>{"[bob (red) touched by grenade (life : 2)]"}));
    // Her one grenade is spent: the last GRENADE does nothing.
    EXPECT_EQ(std::count_if(game.trace.begin(), game.trace.end(),
                            [](const std::string& line) { return line.rfind("A: ", 0) == 0 && line.find(",1000,") != std::string::npos; }),
              1);
}

TEST(RulesGuide, TurnOrderRedFirstThenAlternating) {
    const std::string waits = "WAIT\n";
    const SGame game = Play("B B . R R\n", {{"a.so", "A 512 a\n" + waits}, {"b.so", "B 512 b\n" + waits},
                                            {"c.so", "C 1024 c\n" + waits}, {"d.so", "D 1024 d\n" + waits}});
    std::string teams;
    for (const std::string& line : game.trace)
        if (line.find(" cmd=3 ") != std::string::npos && line.find("args=") != std::string::npos && teams.size() < 4)
            teams += line[0] == 'A' || line[0] == 'B' ? 'b' : 'r';
    EXPECT_EQ(teams, "rbrb");
}

TEST(RulesGuide, SharedTimeGivesTheQuickerSideExtraTurns) {
    std::string config = guideConfig;
    config.replace(config.find("GameSharedTime 0"), 16, "GameSharedTime 1");
    const SGame game = Play("B . . R\n", {{"slow.so", "S 512 slow\nSLEEP 30\nSLEEP 30\nSLEEP 30\nQUIT\n"},
                                          {"quick.so", "Q 1024 quick\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\n"}},
                            config);
    // Four cycles: the slow bot plays once a cycle, the quick one twice.
    EXPECT_EQ(Calls(game, "S", 3).size(), 4u);
    EXPECT_EQ(Calls(game, "Q", 3).size(), 8u);
}

TEST(RulesGuide, TalkAndTeamTalk) {
    const SGame game = Play("B B . R\n", {{"a.so", "A 512 alice\nTEAMTALK meet at the wall\nWAIT\n"},
                                          {"c.so", "C 512 carol\nWAIT\nWAIT\n"},
                                          {"b.so", "B 1024 bob\nTALK hello everybody\nWAIT\n"}});
    EXPECT_EQ(Calls(game, "A", 4).size(), 1u);  // the speaker hears its own team talk
    EXPECT_EQ(Calls(game, "C", 4).size(), 1u);
    EXPECT_EQ(Calls(game, "B", 4).size(), 0u);
    for (const char* tag : {"A", "B", "C"}) EXPECT_EQ(Calls(game, tag, 5), (std::vector<std::string>{"100,101,102,103"})) << tag;
    EXPECT_EQ(Messages(game), (std::vector<std::string>{"[hello everybody]"}));  // only talk to everybody is shown
}

TEST(RulesGuide, MatchEnd) {
    // Bob dies to alice's second shot in cycle 3; the cycle is played out, then the result.
    const SGame win = Play("B . R\n", {{"a.so", "A 512 alice\nMOVE 0 0 1 0\nFIRE\nFIRE\nWAIT\n"},
                                       {"b.so", "B 1024 bob\nWAIT\nWAIT\nWAIT\nWAIT\n"}});
    EXPECT_EQ(Messages(win), (std::vector<std::string>{"[bob (red) touched by alice (blue) (life : 2) ]",
                                                       "[bob (red) touched by alice (blue) (life : -1) ]", "[bob died]"}));
    EXPECT_TRUE(win.output.ends_with("\nGAME OVER - BLUE TEAM WIN\n\nPress <return> to exit\n")) << win.output;
    // Both sides gone in the same cycle: a tie.
    const SGame tie = Play("B . R\n", {{"a.so", "A 512 alice\nQUIT\n"}, {"b.so", "B 1024 bob\nQUIT\n"}});
    EXPECT_TRUE(tie.output.ends_with("\nGAME OVER - TIE\n\nPress <return> to exit\n")) << tie.output;
}

TEST(RulesGuide, TextRendererSymbols) {
    const SGame game = Play("B . X\n. . R\n", {{"a.so", "A 512 alice\nMOVE 0 0 1 0\nGRENADE 1\nWAIT\n"},
                                               {"b.so", "B 1024 bob\nWAIT\nWAIT\nWAIT\n"}},
                            guideConfig, TESSALINE);
    // After cycle 2: alice on (0, 0), her grenade on (1, 0), a wall, bob on (2, 1).
    EXPECT_NE(game.output.find("#####\n#Bg##\n#  R#\n#####\n"), std::string::npos) << game.output;
}

}  // namespace
}  // namespace VK

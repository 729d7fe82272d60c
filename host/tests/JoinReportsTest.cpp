// The bots the match start turns away are reported on the stream the match is given (a
// replay check passes its own), never straight on standard error.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "game/Game.h"
#include "setup/SetupDiagnostics.h"

namespace VK {
namespace {

int Renderer(SExchange*) { return 0; }

int JoinWith(SExchange* e, int32_t command, int32_t team, const char* name) {
    if (e->command != BOT_JOIN) return 0;
    e->command = command;
    e->args[1] = team;
    std::strcpy(e->text, name);
    return 0;
}
int Rejected(SExchange* e) { return JoinWith(e, BOT_JOIN, 7, "carol\x1b"); }
int FirstBlue(SExchange* e) { return JoinWith(e, BOT_JOIN, TEAM_BLUE, "amy"); }
int SecondBlue(SExchange* e) { return JoinWith(e, BOT_JOIN, TEAM_BLUE, "bea"); }

TEST(JoinReports, GoToTheMatchsReportStream) {
    SGameSetup setup;
    auto map = std::make_unique<SMap>();
    map->width = 3;
    map->height = 1;
    map->cells = std::make_unique<uint32_t[]>(3);
    map->blueSpawns = {{0, 0}};  // one blue spawn: the second blue bot is left out
    map->redSpawns = {{2, 0}};
    setup.map = std::move(map);
    setup.rules = std::make_unique<SRules>(SRules{1, 1, 1, 1, 5, 1, 1});
    setup.renderer = std::make_unique<CRenderer>(&Renderer);
    for (const auto& [entry, file] :
         {std::pair{&Rejected, "B/c.so"}, {&FirstBlue, "B/a.so"}, {&SecondBlue, "B/b.so"}}) {
        setup.bots.push_back(std::make_unique<CBot>(entry));
        setup.bots.back()->file = file;
    }
    setup.settings.randomSeed = false;
    std::ostringstream reports;
    setup.reports = &reports;
    setup.observers.push_back(std::make_unique<CJoinReports>());

    testing::internal::CaptureStderr();
    {
        CGame game(std::move(setup));
        game.Start();
        EXPECT_EQ(game.Bots().size(), 1u);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::istringstream lines(reports.str());
    std::string rejected, leftOut, more;
    std::getline(lines, rejected);
    std::getline(lines, leftOut);
    EXPECT_TRUE(rejected.starts_with("bot \"carol?\" (B/c.so) rejected at BOT_JOIN: it answered command " +
                                     std::to_string(BOT_JOIN) + " with team 7; "))
        << rejected;
    EXPECT_TRUE(leftOut.starts_with("bot bea (B/b.so) left out: no free blue spawn point (the map has 1, ")) << leftOut;
    EXPECT_FALSE(std::getline(lines, more)) << more;
}

}  // namespace
}  // namespace VK

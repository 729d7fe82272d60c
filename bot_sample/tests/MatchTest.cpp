// Whole matches of four ninja-bots against four starter bots, run by the real Varnok in a
// temporary arena with a renderer that draws nothing. With GameRandom 0 and GameSharedTime 0
// a match is the same on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "Arena.h"

namespace {

namespace fs = std::filesystem;
using VK::TestSupport::Arena;

// The demo arena's rules and maps, four ninja-bots, four starter bots and a renderer that
// draws nothing.
void BuildArena(Arena& arena, const std::string& map, const std::string& rule) {
    VK::TestSupport::AddSampleArena(arena, 4);
    arena.Write("config.cfg", "GameSharedTime 0\nGameRenderingSpeed 0\nGameRandom 0\nRenderers Renderers\n"
                              "Renderer Quiet\nRules Rules\nRule " + rule + "\nBots Bots\nMaps Maps\nMap " +
                              map + "\n");
}

// The "GAME OVER" line when it is the last thing the match printed (only the closing
// prompt may follow it), else empty.
std::string Result(const std::string& output) {
    const size_t at = output.rfind("GAME OVER");
    if (at == std::string::npos) return {};
    const size_t end = output.find('\n', at);
    std::string rest = end == std::string::npos ? std::string() : output.substr(end);
    std::erase(rest, '\n');
    if (!rest.empty() && rest != "Press <return> to exit") return {};
    return output.substr(at, end - at);
}

struct SMatchCase {
    const char* map;
    const char* rule;
};

void PrintTo(const SMatchCase& c, std::ostream* out) { *out << c.map << " with " << c.rule << " rules"; }

class ArenaMatch : public testing::TestWithParam<SMatchCase> {};

TEST_P(ArenaMatch, EndsByItselfWithAResult) {
    Arena arena;
    BuildArena(arena, GetParam().map, GetParam().rule);
    const auto match = arena.Run();
    ASSERT_FALSE(match.timedOut) << match.output;
    ASSERT_EQ(match.exitCode, 0) << match.output;
    EXPECT_EQ(match.errors, "");
    EXPECT_NE(match.output.find(std::string("Using map : Maps/") + GetParam().map + ".cfg"), std::string::npos);
    const std::string result = Result(match.output);
    EXPECT_TRUE(result == "GAME OVER - BLUE TEAM WIN" || result == "GAME OVER - RED TEAM WIN" ||
                result == "GAME OVER - TIE")
        << match.output;
    // Every bot joined and was placed: none was turned away for want of a spawn point.
    EXPECT_NE(match.output.find("Bots list  : 00 01 02 03 04 05 06 07 \n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Maps, ArenaMatch,
                         testing::Values(SMatchCase{"duel", "default"}, SMatchCase{"courtyard", "default"},
                                         SMatchCase{"fortress", "default"}, SMatchCase{"duel", "fast"},
                                         SMatchCase{"courtyard", "fast"}, SMatchCase{"fortress", "fast"}),
                         [](const testing::TestParamInfo<SMatchCase>& info) {
                             return std::string(info.param.map) + "_" + info.param.rule;
                         });

TEST(ArenaMatch, SameInputsPlayTheSameMatch) {
    Arena first, second;
    BuildArena(first, "courtyard", "default");
    BuildArena(second, "courtyard", "default");
    const auto a = first.Run();
    const auto b = second.Run();
    ASSERT_EQ(a.exitCode, 0);
    EXPECT_EQ(a.output, b.output);
    EXPECT_FALSE(Result(a.output).empty());
}

}  // namespace

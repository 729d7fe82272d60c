// Setup mistakes that used to pass in silence: each leaves one line on standard error,
// naming the file, while standard output stays what it always was.
#include <gtest/gtest.h>

#include <functional>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;

const std::string rules = TestSupport::standardRules;
const std::string baseConfig = "Renderers R\nRenderer rec\nRules Ru\nRule plain\nBots B\nMaps M\nMap small\n"
                               "GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\n";

// Two bots that meet nothing and quit; a 4 x 1 map with one spawn a team.
void Build(Arena& arena) {
    arena.Write("config.cfg", baseConfig);
    arena.AddRenderer("R/rec.so");
    arena.Write("Ru/plain.cfg", rules);
    arena.Write("M/small.cfg", "Width 4\nHeight 1\nId 1\nB . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\nWAIT\n");
    arena.AddBot("B/b.so", "B 1024 bob\nWAIT\n");
}

struct DiagnosticCase {
    const char* what;
    std::function<void(Arena&)> mistake;
    std::vector<std::string> expectedLines;  // each a part of one line of standard error
};

void PrintTo(const DiagnosticCase& c, std::ostream* out) { *out << c.what; }

class SetupDiagnostic : public ::testing::TestWithParam<DiagnosticCase> {};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_P(SetupDiagnostic, SaysWhatWentWrongOnStandardErrorOnly) {
    Arena arena;
    Build(arena);
    GetParam().mistake(arena);
    const auto result = arena.Run("\n", 30);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    const auto lines = LinesOf(result.errors);
    for (const std::string& expected : GetParam().expectedLines) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(expected) != std::string::npos; }))
            << "expected a line with: " << expected << "\nstandard error:\n" << result.errors;
        EXPECT_EQ(result.output.find(expected), std::string::npos) << result.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Mistakes, SetupDiagnostic, ::testing::Values(
    DiagnosticCase{"text file named like a library",
        [](Arena& a) { a.Write("B/x.so", std::string(200, 'x')); },
        {"bot library B/x.so could not be loaded: B/x.so: invalid ELF header"}},
    DiagnosticCase{"update without C linkage",
        [](Arena& a) { a.Copy(MANGLED_BOT, "B/m.so"); },
        {"bot library B/m.so does not export \"update\", only the C++ name _Z6updateP9SExchange: declare it extern \"C\""}},
    DiagnosticCase{"a renderer in the bots folder",
        [](Arena& a) { a.AddRenderer("B/r.so"); },
        {"bot library B/r.so does not export \"update\": define int update(SExchange*) with C linkage"}},
    DiagnosticCase{"a bot in the renderers folder, named",
        [](Arena& a) {
            a.AddBot("R/bot.so", "X 512 x\n");
            a.Write("config.cfg", "Renderer bot\n" + baseConfig.substr(baseConfig.find("Rules ")) + "Renderers R\n");
        },
        {"renderer library R/bot.so does not export \"render\"",
         "config.cfg: Renderer \"bot\" matches R/bot.so, which could not be used; using R/rec.so instead (available: bot rec)"}},
    DiagnosticCase{"wrong team code at BOT_JOIN",
        [](Arena& a) { a.AddBot("B/c.so", "C 7 carol\n"); },
        {"bot \"carol\" (B/c.so) rejected at BOT_JOIN: it answered command 1 with team 7; a valid answer is command 1 "
         "(BOT_JOIN) with args[1] 512 (TEAM_BLUE) or 1024 (TEAM_RED)"}},
    DiagnosticCase{"no answer at BOT_JOIN",
        [](Arena& a) { a.AddBot("B/c.so", "C 512 carol\nON 1 GARBAGE\n"); },
        {"(B/c.so) rejected at BOT_JOIN: it answered command -1515870811 with team -1515870811"}},
    // The record holds the failure by then, not a name: the bot goes by its file's.
    DiagnosticCase{"a throw at BOT_JOIN",
        [](Arena& a) { a.AddBot("B/c.so", "C 512 carol\nON 1 THROW\n"); },
        {"bot c (B/c.so) rejected at BOT_JOIN: its update threw an exception, which leaves no valid answer"}},
    DiagnosticCase{"more bots than spawn points",
        [](Arena& a) { a.AddBot("B/c.so", "C 512 carol\n"); },
        {".so) left out: no free blue spawn point (the map has 1, each taken by an earlier bot): blue has more bots than "
         "blue spawn points; take a blue bot out, let one play red (RedBots folder), or add a \"B\" cell to the map"}},
    DiagnosticCase{"renderer name matching nothing",
        [](Arena& a) { a.Write("config.cfg", baseConfig + "Renderer Nothing\n"); },
        {"config.cfg: Renderer \"Nothing\" matches no file; using R/rec.so instead (available: rec)"}},
    DiagnosticCase{"rule name matching nothing",
        [](Arena& a) { a.Write("Ru/fast.cfg", rules); a.Write("config.cfg", baseConfig + "Rule slow\n"); },
        {"config.cfg: Rule \"slow\" matches no file; using Ru/fast.cfg instead (available: fast plain)"}},
    DiagnosticCase{"incomplete rules file named",
        [](Arena& a) { a.Write("Ru/slow.cfg", "BotLife 3\n"); a.Write("config.cfg", baseConfig + "Rule slow\n"); },
        {"config.cfg: Rule \"slow\" matches Ru/slow.cfg, which could not be used; using Ru/plain.cfg instead"}},
    DiagnosticCase{"map name matching nothing",
        [](Arena& a) { a.Write("M/other.cfg", "Width 4\nHeight 1\nId 2\nB . . R\n"); a.Write("config.cfg", baseConfig + "Map arena42\n"); },
        {"config.cfg: Map \"arena42\" matches no file; using M/small.cfg instead (available: other small)"}},
    DiagnosticCase{"misspelt keys",
        [](Arena& a) { a.Write("config.cfg", baseConfig + "Rendrer rec\nbotlogs logs\nFrobnicate 1\n# a remark\n"); },
        {"config.cfg line 11: unknown key \"Rendrer\" is ignored; did you mean \"Renderer\"?",
         "config.cfg line 12: unknown key \"botlogs\" is ignored; did you mean \"BotLogs\"?",
         "config.cfg line 13: unknown key \"Frobnicate\" is ignored"}},
    DiagnosticCase{"a key swallowed by the line above",
        [](Arena& a) { a.Write("config.cfg", baseConfig + "Remark\nGameRandom 1\n"); },
        {"config.cfg line 12: GameRandom is ignored: the line above it has no space"}},
    DiagnosticCase{"a map row one cell short and a stray character",
        [](Arena& a) { a.Write("M/small.cfg", "Width 4\nHeight 3\nId 1\nB . . .\n. Q .\n. . . R\n"); },
        {"M/small.cfg:5: row 1, cell 1: \"Q\" is not a cell", "M/small.cfg:5: row 1 has 3 cells; Width is 4"}},
    DiagnosticCase{"a map without Height",
        [](Arena& a) { a.Write("M/small.cfg", "Width 4\nId 1\nB . . R\n"); },
        {"M/small.cfg:1: not a map: no Height line among the first three"}},
    DiagnosticCase{"a map of width 0",
        [](Arena& a) { a.Write("M/small.cfg", "Width 0\nHeight 1\nId 1\nB . . R\n"); },
        {"M/small.cfg:1: not a map: Width is 0; it must be 1 or more"}},
    DiagnosticCase{"a spawn walled in",
        [](Arena& a) { a.Write("M/small.cfg", "Width 4\nHeight 1\nId 1\nB X . R\n"); },
        {"M/small.cfg:4: blue spawn point at (0, 0) is walled in: no path leads to a red spawn point"}}
));

// A bot file whose name clears the screen, which is no library: its name in the setup
// report and the loader's message about it show the control bytes as text, in the host and
// in a helper.
TEST(SetupDiagnostics, ControlBytesInAFileNameAndALoaderMessageAreShownAsText) {
    for (const std::string mode : {"", "BotSandbox 1\n"}) {
        Arena arena;
        Build(arena);
        arena.Write("config.cfg", baseConfig + mode);
        arena.Write("B/\x1b[2Jx.so", std::string(200, 'x'));
        const auto result = arena.Run("\n", 30);
        EXPECT_EQ(result.exitCode, 0) << mode;
        EXPECT_NE(result.output.find("\n - B/\\x1b[2Jx.so\n"), std::string::npos) << result.output;
        EXPECT_NE(result.errors.find("bot library B/\\x1b[2Jx.so could not be loaded: "), std::string::npos)
            << result.errors;
        EXPECT_NE(result.errors.find("\\x1b[2Jx.so: invalid ELF header"), std::string::npos) << result.errors;
        EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << mode;
        EXPECT_EQ(result.errors.find('\x1b'), std::string::npos) << result.errors;
    }
}

TEST(SetupDiagnostics, ACleanSetupSaysNothing) {
    Arena arena;
    Build(arena);
    arena.Write("config.cfg", "# remarks and the keys of every extension are known\n" + baseConfig +
                                  "BotSandbox 0\nGameSeed 3\nGameCycleLimit 100\nBotTimeLimit 1000\n");
    const auto result = arena.Run("\n", 30);
    EXPECT_EQ(result.errors, "");
    EXPECT_NE(result.output.find("GAME OVER"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace VK

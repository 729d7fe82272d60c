// The setup report of the real program, line for line, for good and broken arenas.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;
using TestSupport::Lines;

const std::string rules = TestSupport::RulesWith({{"BulletDamage", 1}, {"BotGrenades", 2}});
const std::string rulesReport =
    " - bullet damage : 1\n - grenade damage : 3\n - grenade area : 1\n - grenade time : 2\n - bot life : 5\n"
    " - bot grenades : 2\n - chat : 1\n";
const std::string prompt = "\nPress <return> to exit\n";

TEST(SetupReport, ListsEveryStepOfANormalStart) {
    Arena arena;
    arena.Write("config.cfg",
                "Renderers Renderers\nRule a\nBots Bots\nRemark lines like this are ignored\nRules Rules\n"
                "Maps Maps\r\nMap small\nGameRandom 0\nGameSharedTime  0\nGameRenderingSpeed 0\nRenderer rec");
    arena.AddRenderer("Renderers/rec.so");
    arena.AddBot("Renderers/zbot.so", "Z 512 zed\n");
    arena.Write("Rules/a.cfg", "Chat 1\n");
    arena.Write("Rules/b.cfg", rules);
    const std::pair<const char*, const char*> bots[] = {
        {"Bots/a.so", "A 512 alice\n"},  {"Bots/b.so", "B 1024 bob\n"},  {"Bots/z.so", "Z 512 zed\n"},
        {"Bots/sub/c.so", "C 1024 carol\n"}, {"Bots/.hidden.so", "H 512 hidden\n"}, {"Bots/.dir/d.so", "D 512 dot\n"}};
    for (const auto& [path, script] : bots) arena.AddBot(path, script);
    arena.AddRenderer("Bots/notabot.so");
    arena.Write("Bots/x.so.txt", "not a library");
    arena.Write("Bots/readme.txt", "not a candidate");
    arena.Write("Maps/arena.cfg", "Width 2\nHeight 1\nId 1\nB R\n");
    arena.Write("Maps/small.cfg", "Width 4\nHeight 2\nId 9\nB . . R\nB . . R\n");

    const auto result = arena.Run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, Lines({"",
                                    "Load configuration file...",
                                    " - Renderers : Renderers",
                                    " - Rule : a",
                                    " - Bots : Bots",
                                    " - Rules : Rules",
                                    " - Maps : Maps",
                                    " - Map : small",
                                    " - GameRandom : 0",
                                    " - GameSharedTime :  0",
                                    " - GameRenderingSpeed : 0",
                                    " - Renderer : rec",
                                    "",
                                    "Detecting renderers...",
                                    " - Renderers/rec.so",
                                    " - Renderers/zbot.so",
                                    "",
                                    "Using renderer : Renderers/rec.so",
                                    "",
                                    "Detecting rules...",
                                    " - Rules/a.cfg",
                                    " - Rules/b.cfg",
                                    "",
                                    "Using rule : Rules/b.cfg"}) +
                                 rulesReport +
                                 Lines({"",
                                        "Detecting bots...",
                                        " - Bots/a.so",
                                        " - Bots/b.so",
                                        " - Bots/notabot.so",
                                        " - Bots/x.so.txt",
                                        " - Bots/z.so",
                                        " - Bots/sub/c.so",
                                        "",
                                        "Bots list  : 00 01 02 03 ",
                                        "Randomized : 01 03 00 02 ",
                                        "",
                                        "Detecting maps...",
                                        " - Maps/arena.cfg",
                                        " - Maps/small.cfg",
                                        "",
                                        "Using map : Maps/small.cfg",
                                        "",
                                        "GAME OVER - TIE"}) +
                                 prompt);
    // Every mistake of this setup is named on standard error, nothing else.
    EXPECT_EQ(result.errors,
              Lines({"config.cfg line 4: unknown key \"Remark\" is ignored",
                     "config.cfg: Rule \"a\" matches Rules/a.cfg, which could not be used; using Rules/b.cfg instead "
                     "(available: a b)",
                     "bot library Bots/notabot.so does not export \"update\": define int update(SExchange*) with C "
                     "linkage (extern \"C\" in C++) and default visibility",
                     "bot library Bots/x.so.txt could not be loaded: Bots/x.so.txt: file too short"}));
}

struct FailureCase {
    const char* what;
    std::function<void(Arena&)> build;
    std::string outputEnd;                // the end of standard output
    std::vector<std::string> trace;       // every plug-in call
};

const std::string goodConfig = "Renderers R\nRules Ru\nBots B\nMaps M\nGameRandom 0\nGameSharedTime 0\n";

void GoodArena(Arena& arena) {
    arena.Write("config.cfg", goodConfig);
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", rules);
    arena.AddBot("B/a.so", "A 512 alice\n");
    arena.AddBot("B/b.so", "B 1024 bob\n");
    arena.Write("M/m.cfg", "Width 2\nHeight 1\nId 3\nB R\n");
}

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class SetupFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SetupFailure, EndsWithItsMessageAndTellsThePlugInsLoadedSoFar) {
    Arena arena;
    GetParam().build(arena);
    const auto result = arena.Run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.timedOut);
    const std::string& end = GetParam().outputEnd;
    ASSERT_GE(result.output.size(), end.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - end.size()), end) << result.output;
    EXPECT_EQ(arena.Trace(), GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupFailure,
    ::testing::Values(
        FailureCase{"NoRendererDirectory",
                    [](Arena& a) { GoodArena(a); a.Write("config.cfg", "Renderers Nowhere\nBots B\n"); },
                    "\nLoad configuration file...\n - Renderers : Nowhere\n - Bots : B\n\nDetecting renderers...\n"
                    "Could not find renderers\nCould not create game\n" + prompt,
                    {}},
        FailureCase{"OnlyABotAmongTheRenderers",
                    [](Arena& a) { GoodArena(a); a.Write("config.cfg", "Renderers B\nRenderer a\n"); },
                    "\nDetecting renderers...\n - B/a.so\n - B/b.so\nCould not find renderers\nCould not create game\n" + prompt,
                    {}},
        FailureCase{"IncompleteRules",
                    [](Arena& a) { GoodArena(a); a.Write("Ru/x.cfg", "Chat 1\n"); },
                    "\nUsing renderer : R/r.so\n\nDetecting rules...\n - Ru/x.cfg\nCould not find rules\n"
                    "Could not create game\n" + prompt,
                    {"R: CMD 1 0 0"}},
        FailureCase{"OneBot",
                    [](Arena& a) { GoodArena(a); std::remove((a.Path() + "/B/b.so").c_str()); },
                    "\nDetecting bots...\n - B/a.so\n\nBots list  : 00 \nRandomized : 00 \n"
                    "Could not detect enough bots\nCould not create game\n" + prompt,
                    {"R: CMD 1 0 0", "A: n=1 cmd=7 map=0,0,0 args=0,0,0,0,0,0,0 text=[]"}},
        FailureCase{"NoMapFile",
                    [](Arena& a) { GoodArena(a); std::remove((a.Path() + "/M/m.cfg").c_str()); },
                    "Randomized : 01 00 \n\nDetecting maps...\nCould not load map\nCould not create game\n" + prompt,
                    {"R: CMD 1 0 0", "B: n=1 cmd=7 map=0,0,0 args=0,0,0,0,0,0,0 text=[]",
                     "A: n=1 cmd=7 map=0,0,0 args=0,0,0,0,0,0,0 text=[]"}},
        FailureCase{"HugeMap",
                    [](Arena& a) { GoodArena(a); a.Write("M/m.cfg", "Width 2000000000\nHeight 2000000000\nId 1\n"); },
                    "\nUsing map : M/m.cfg\nCould not load map\nCould not create game\n" + prompt,
                    {"R: CMD 1 0 0", "B: n=1 cmd=7 map=0,0,0 args=0,0,0,0,0,0,0 text=[]",
                     "A: n=1 cmd=7 map=0,0,0 args=0,0,0,0,0,0,0 text=[]"}},
        FailureCase{"MapThatIsAFifo",
                    [](Arena& a) {
                        GoodArena(a);
                        std::remove((a.Path() + "/M/m.cfg").c_str());
                        mkfifo((a.Path() + "/M/m.cfg").c_str(), 0600);
                        a.Write("config.cfg", goodConfig + "Map m.cfg\n");
                    },
                    "\nDetecting maps...\n - M/m.cfg\n\nUsing map : M/m.cfg\nCould not load map\nCould not create game\n" + prompt,
                    {"R: CMD 1 0 0", "B: n=1 cmd=7 map=0,0,0 args=0,0,0,0,0,0,0 text=[]",
                     "A: n=1 cmd=7 map=0,0,0 args=0,0,0,0,0,0,0 text=[]"}},
        FailureCase{"NoConfigurationFile",
                    [](Arena& a) { GoodArena(a); std::remove((a.Path() + "/config.cfg").c_str()); },
                    "\nLoad configuration file...\nCould not read config.cfg\n\nDetecting renderers...\n"
                    "Could not find renderers\nCould not create game\n" + prompt,
                    {}},
        FailureCase{"OverlongConfigurationLine",
                    [](Arena& a) { GoodArena(a); a.Write("config.cfg", "Renderers R\nBots " + std::string(100000, 'B') + "\nRules Ru\n"); },
                    "\nLoad configuration file...\n - Renderers : R\nStopped reading config.cfg at a line longer than "
                    "1023 characters\n\nDetecting renderers...\n - R/r.so\n\nUsing renderer : R/r.so\n\n"
                    "Detecting rules...\nCould not find rules\nCould not create game\n" + prompt,
                    {"R: CMD 1 0 0"}},
        FailureCase{"EmptyDirectorySettingsListNothing",
                    [](Arena& a) { GoodArena(a); a.Write("config.cfg", "Renderers \nBots \n"); },
                    "\nDetecting renderers...\nCould not find renderers\nCould not create game\n" + prompt,
                    {}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Prompt, ReadsOnlyUpToTheFirstLineFeed) {
    Arena arena;
    GoodArena(arena);
    arena.Write("config.cfg", "Renderers Nowhere\n");
    for (const std::string input : {"", "typed ahead\nand more\n", "no line feed"}) {
        const auto result = arena.Run(input);
        EXPECT_EQ(result.exitCode, 0) << input;
        EXPECT_FALSE(result.timedOut) << input;
        EXPECT_TRUE(result.output.ends_with(prompt)) << input;
    }
}

}  // namespace
}  // namespace VK

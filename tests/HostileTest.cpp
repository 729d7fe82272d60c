// Bots and renderers that fail or answer nonsense: the match goes on to its result, the
// failures are reported, and nobody else's view of the map is disturbed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;

// These are the rules for every case below. The hostile bot has 50 grenades and 3 lives, and each
// bullet takes one of them.
const std::string rules =
    TestSupport::RulesWith({{"GrenadeArea", 2}, {"BulletDamage", 1}, {"BotLife", 3}, {"BotGrenades", 50}});

// A 6 x 3 arena: the hostile bot is blue at (0, 0), a red observer at (5, 2) waits and
// records what it sees, a second blue bot at (0, 2) waits.
void Build(Arena& arena, const std::string& hostileScript, const std::string& rendererScript = "") {
    arena.WriteConfig("GameRandom 0\nGameSharedTime 1\nGameRenderingSpeed 0\n");
    arena.AddRenderer("R/r.so", rendererScript);
    arena.Write("Ru/x.cfg", rules);
    // The map's Id, Width and Height show up in every bot trace as map=5,6,3, so the expected
    // strings below depend on these three values. The X stands at (2, 1).
    arena.Write("M/m.cfg", "Width 6\nHeight 3\nId 5\nB . . . . .\n. . X . . .\nB . . . . R\n");
    // The first word is the tag that starts the bot's trace lines ("H: ", "W: ", "O: "), and the
    // expected strings depend on it. 512 puts a bot on blue and 1024 on red, matching the map
    // comment.
    arena.AddBot("B/a.so", "H 512 hostile\n" + hostileScript);
    // A scripted bot quits after its last action, so forty WAITs keep the waiter and the observer
    // in play long after the hostile bot's short scripts end.
    const std::string waits = TestSupport::Repeat("WAIT\n", 40);
    arena.AddBot("B/b.so", "W 512 waiter\n" + waits);
    arena.AddBot("B/c.so", "O 1024 observer\n" + waits);
}

// Counts lines that contain part anywhere, not only as a prefix.
size_t Count(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

// Every cell word any plug-in saw holds only the defined bits.
void ExpectOnlyDefinedCells(const std::vector<std::string>& trace) {
    for (const std::string& line : trace) {
        // A renderer FRAME line has its cells as the last space-separated field. A bot line has
        // them after its last '=', which belongs to "cells=" because that field comes last.
        const size_t at = line.rfind(line.rfind("R: FRAME", 0) == 0 ? ' ' : '=');
        // Lines of neither kind are skipped, so `at` is only used for lines that really end in
        // cells.
        if (line.find("cells=") == std::string::npos && line.rfind("R: FRAME", 0) != 0) continue;
        std::string cells = line.substr(at + 1);
        std::replace(cells.begin(), cells.end(), ',', ' ');
        std::istringstream words(cells);
        for (std::string word; words >> word;)
            EXPECT_EQ(std::stoul(word, nullptr, 16) & ~0x3FFFul, 0ul) << line;
    }
}

// `what` names the case in failure output and becomes the test-name suffix, so it must be a unique
// identifier. Each entry of expectedInTrace must occur in at least one trace line.
struct HostileCase {
    const char* what;
    std::string script;
    std::string rendererScript;
    std::vector<std::string> expectedInTrace;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.what; }

class Hostile : public ::testing::TestWithParam<HostileCase> {};

// Every case needs a clean exit, no timeout and a GAME OVER line. Other plug-ins may never see
// undefined cell bits, whatever the hostile bot did.
TEST_P(Hostile, MatchEndsAndOthersSeeAConsistentMap) {
    Arena arena;
    Build(arena, GetParam().script, GetParam().rendererScript);
    const auto result = arena.Run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.output.find("\nGAME OVER - "), std::string::npos) << result.output;
    const auto trace = arena.Trace();
    for (const std::string& expected : GetParam().expectedInTrace) EXPECT_GT(Count(trace, expected), 0u) << expected;
    ExpectOnlyDefinedCells(trace);
}

// Every value is one end of the 32-bit signed range. They appear in both orders, as the first
// number of a RAW line too, and as a grenade argument.
const std::string extremes =
    "RAW 2 -2147483648 2147483647 -2147483648 2147483647\nRAW 2 2147483647 -2147483648 2147483647 -2147483648\n"
    "RAW 6 2147483647 0 0 0\nRAW -2147483648 0 0 0 0\nRAW 2147483647 -1 -1 -1 -1\nFIRE\nGRENADE -2147483648\n";

// A report that starts with a blank ("[ BOT CAUSED") comes from a throw before the bot has joined
// and so has no name yet. TalksWithoutNul expects the text cut to 1023 characters. Instances are
// named after `what`.
INSTANTIATE_TEST_SUITE_P(
    Cases, Hostile,
    ::testing::Values(
        HostileCase{"ThrowsAtEveryTurn", "THROW\nTHROW\nTHROW\n", "", {"R: TEXT 0 0 [hostile BOT CAUSED AN UNKNOWN ERROR]"}},
        HostileCase{"ThrowsAtEveryCommandButJoin", "ON 0 THROW\nON 2 THROW\nON 4 THROW\nON 5 THROW\nON 6 THROW\n"
                    "ON 7 THROW\nTHROW\nTHROW\nTHROW\n", "",
                    {"R: TEXT 0 0 [ BOT CAUSED AN UNKNOWN ERROR]", "R: TEXT 0 0 [hostile BOT CAUSED AN UNKNOWN ERROR]"}},
        HostileCase{"TalksEveryTurn", [] {
                        std::string s;
                        // Even turns send TEAMTALK and odd turns send TALK, so "round 9" is the
                        // tenth turn.
                        for (int i = 0; i < 30; ++i) s += i % 2 ? "TALK round " + std::to_string(i) + "\n" : "TEAMTALK psst\n";
                        return s;
                    }(), "", {"R: TEXT 0 0 [round 9]", "cmd=5 map=5,6,3 args=100,101,102,103,104,105,106 text=[round 9]",
                              "cmd=4 map=5,6,3 args=200,201,202,203,204,205,206 text=[psst]"}},
        HostileCase{"ThrowsAtRules", "ON 0 THROW\nWAIT\n", "", {"R: TEXT 0 0 [ BOT CAUSED AN UNKNOWN ERROR]"}},
        HostileCase{"ThrowsAtJoin", "ON 1 THROW\n", "", {"R: TEXT 0 0 [ BOT CAUSED AN UNKNOWN ERROR]", "H: n=3 cmd=6 "}},
        HostileCase{"ThrowsAtPlacedTouchedAndDead", "ON 2 THROW\nON 7 THROW\nON 6 THROW\nWAIT\nQUIT\n", "",
                    {"R: TEXT 0 0 [hostile BOT CAUSED AN UNKNOWN ERROR]"}},
        HostileCase{"ScribblesOverTheRecordAtEveryCall",
                    "ON 0 GARBAGE\nON 1 GARBAGE\nON 2 GARBAGE\nGARBAGE\nGARBAGE\nGARBAGE\n", "", {"O: "}},
        HostileCase{"ScribblesDuringTurns", "MOVE 1 0 1 0\nGARBAGE\nGARBAGE\nGARBAGE\n", "",
                    // The hostile bot stepped from (0, 2) to (1, 1); its scribbles change nothing.
                    {"O: n=5 cmd=3 map=5,6,3 args=5,2,0,0,0,0,0 text=[] cells=200,0,0,0,0,0,0,208,100,0,0,0,0,0,0,0,0,400",
                     "O: n=8 cmd=3 map=5,6,3 args=5,2,0,0,0,0,0 text=[] cells=200,0,0,0,0,0,0,208,100,0,0,0,0,0,0,0,0,400"}},
        HostileCase{"TalksWithoutNul", "LONGTALK\nLONGTALK\n", "", {"R: TEXT 0 0 [" + std::string(1023, 'L') + "]"}},
        HostileCase{"AnswersExtremeNumbers", extremes, "", {"H: n=5 cmd=3 "}},
        HostileCase{"ThrowsFarGrenadesEveryTurn", std::string("MOVE 0 0 1 0\n") + [] {
                        std::string s;
                        // One move is followed by twelve grenades at the largest int argument. The
                        // case only asks that some bot is reported touched by a grenade.
                        for (int i = 0; i < 12; ++i) s += "GRENADE 2147483647\n";
                        return s;
                    }(), "", {"touched by grenade"}},
        HostileCase{"AnswersRandomNumbersAndBytes", [] {
                        std::string s = "SEED 12345\n";
                        // The seed makes the 300 answers the same on every run. The case only asks
                        // that the bot reaches its twentieth call.
                        for (int i = 0; i < 300; ++i) s += "RANDOM\n";
                        return s;
                    }(), "", {"H: n=20 "}},
        HostileCase{"QuitsInTheMiddleOfTalk", "TALK before quitting\nQUIT\n", "", {"R: TEXT 0 0 [before quitting]"}},
        HostileCase{"RendererThrowsAtEveryCall", "WAIT\nFIRE\n", "THROW", {"R: TEXT 0 0 [UNKNOWN RENDERER ERROR]"}}),
    [](const auto& info) { return std::string(info.param.what); });

// The renderer throws on every call, including the TEXT call that reports its own failure.
TEST(HostileRenderer, ItsOwnFailureReportIsNotRepeated) {
    Arena arena;
    Build(arena, "WAIT\n", "THROW");
    ASSERT_EQ(arena.Run().exitCode, 0);
    const auto trace = arena.Trace();
    // Each failing call is followed by exactly one failing report, never by a chain.
    for (size_t i = 1; i < trace.size(); ++i) {
        // A report line may only follow a line that is not itself such a report. Otherwise
        // reporting a failed report would chain.
        if (trace[i].find("[UNKNOWN RENDERER ERROR]") == std::string::npos) continue;
        EXPECT_EQ(trace[i - 1].find("[UNKNOWN RENDERER ERROR]"), std::string::npos) << i;
    }
}

}  // namespace
}  // namespace VK

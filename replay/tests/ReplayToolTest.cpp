// varnok-replay on files the real Varnok wrote in temporary arenas: play sends a renderer
// exactly the live match's calls, verify re-simulates recorded matches and finds a changed
// answer, export and info read them, and damaged or foreign files get one clear line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Arena.h"
#include "ReplayToolRun.h"
#include "Exchange.h"
#include "record/ReplayCoder.h"
#include "record/ReplayReader.h"

namespace VK {
namespace {

namespace fs = std::filesystem;
using TestSupport::Arena;
using Json = nlohmann::json;
using namespace ReplayTests;

// Overrides on the test rules, shared by Recorded and the namesake test; Duel takes TestSupport's
// standard rules instead, whose bulletDamage of 3 the export test reads back.
const std::string rules =
    TestSupport::RulesWith({{"GrenadeArea", 2}, {"BulletDamage", 1}, {"BotLife", 3}, {"BotGrenades", 50}});

using TestSupport::Repeat;

// Three bots on a 6 x 3 map, the first one scripted by the case: the layout of the host's
// own hostile-bot tests, recorded.
void Recorded(Arena& arena, const std::string& script, int renderingSpeed, const std::string& rendererScript = "") {
    // Each case's renderingSpeed goes straight into GameRenderingSpeed, so the recording and its
    // play-back cover that case's pattern of renderer frames; randomness is off and time is
    // shared.
    arena.WriteConfig("GameRandom 0\nGameSharedTime 1\n"
                              "GameRenderingSpeed " + std::to_string(renderingSpeed) + "\nGameReplay match.vrp\n");
    arena.AddRenderer("R/r.so", rendererScript);
    arena.Write("Ru/x.cfg", rules);
    // The 6 by 3 grid follows the header rows: B spawns in the left column of the top and bottom
    // rows, an R at the bottom right, and an X in the middle row.
    arena.Write("M/m.cfg", "Width 6\nHeight 3\nId 5\nB . . . . .\n. . X . . .\nB . . . . R\n");
    // Only bot a takes the case's script, after its header line; b and c always run the same fixed
    // scripts.
    arena.AddBot("B/a.so", "H 512 hostile\n" + script);
    arena.AddBot("B/b.so", "W 512 waiter\nMOVE 1 2 1 0\n" + Repeat("FIRE\n", 10) + Repeat("WAIT\n", 30));
    arena.AddBot("B/c.so", "O 1024 observer\nMOVE 4 2 -1 0\nTALK hello\nGRENADE 3\n" + Repeat("FIRE\nTEAMTALK x\n", 20));
}

// One recorded match: `what` names the instance, `script` drives bot a, `renderingSpeed` sets
// GameRenderingSpeed, and a non-empty `rendererScript` scripts the renderer plug-in.
struct SFidelityCase {
    const char* what;
    std::string script;
    int renderingSpeed;
    std::string rendererScript;
};

class Fidelity : public ::testing::TestWithParam<SFidelityCase> {};

TEST_P(Fidelity, PlayRepeatsTheRenderersCallsAndVerifyFindsTheSameMatch) {
    const SFidelityCase& c = GetParam();
    Arena arena;
    Recorded(arena, c.script, c.renderingSpeed, c.rendererScript);
    // The live run writes both match.vrp and the renderer trace that play must reproduce.
    ASSERT_EQ(arena.Run().exitCode, 0);
    const auto live = RendererLines(arena.Trace());
    // Requiring more than three renderer lines keeps the comparison from passing on a nearly empty
    // trace.
    ASSERT_GT(live.size(), 3u);

    // With the trace removed, the next Trace() holds only what play sent and not the live lines as
    // well.
    fs::remove(arena.Path() + "/trace.log");
    // Speed 0 plays the match without waiting between frames.
    const auto play = Tool(arena, {"play", "match.vrp", "--renderer", "R/r.so", "--speed", "0"});
    EXPECT_EQ(play.exitCode, 0) << play.errors;
    // The whole trace is compared, not just its "R: " lines, so play must put nothing else there.
    EXPECT_EQ(arena.Trace(), live);

    const auto verify = Tool(arena, {"verify", "match.vrp"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output << verify.errors;
    // rfind at position 0 is a prefix test: verify's output must start with IDENTICAL.
    EXPECT_EQ(verify.output.rfind("IDENTICAL", 0), 0u) << verify.output;
}

// The name generator uses `what`, so each value must be unique and a valid test name; speeds 0, 1,
// -2 and 3 and a throwing renderer vary what gets recorded.
INSTANTIATE_TEST_SUITE_P(
    Matches, Fidelity,
    ::testing::Values(
        SFidelityCase{"MovesFiresAndThrowsEveryFrame", "MOVE 1 0 1 0\nGRENADE 2\nFIRE\nMOVE 2 0 1 1\nFIRE\n", 0, ""},
        SFidelityCase{"EverySecondFrame", "MOVE 1 0 1 0\nGRENADE 2\nFIRE\nFIRE\n", 1, ""},
        SFidelityCase{"EveryFrameTwice", "MOVE 1 0 1 0\nGRENADE 2\nFIRE\nFIRE\n", -2, ""},
        SFidelityCase{"FewFrames", "MOVE 1 0 1 0\nGRENADE 2\nFIRE\nFIRE\n", 3, ""},
        SFidelityCase{"Throws", "THROW\nON 7 THROW\nMOVE 1 0 1 0\nTHROW\nFIRE\n", 0, ""},
        SFidelityCase{"Scribbles", "ON 2 GARBAGE\nMOVE 1 0 1 0\nGARBAGE\nGARBAGE\nFIRE\n", 0, ""},
        SFidelityCase{"TalksWithoutNul", "LONGTALK\nLONGTALK\nTALK hi\n", 0, ""},
        SFidelityCase{"AnswersRandomNumbersAndBytes", "SEED 99\n" + Repeat("RANDOM\n", 200), 0, ""},
        SFidelityCase{"RendererThrows", "MOVE 1 0 1 0\nFIRE\nFIRE\n", 0, "THROW"}),
    [](const auto& info) { return std::string(info.param.what); });

// Writes records as a replay file of the current format, compressed as the host does.
TEST(Verify, NamesTheCycleAndBotWhereAChangedAnswerLeadsElsewhere) {
    // Bob (red) turns in cycle 1 and fires in cycles 2 and 3; alice waits.
    Arena arena;
    // Time is shared as in the fidelity matches, on a one-row map with bob's R spawn at the right
    // end.
    arena.WriteConfig("GameRandom 0\nGameSharedTime 1\nGameReplay match.vrp\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", rules);
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 42\nB . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\nWAIT\nWAIT\nWAIT\nWAIT\n");
    arena.AddBot("B/b.so", "B 1024 bob\nMOVE 0 0 -1 0\nFIRE\nFIRE\nFIRE\n");
    ASSERT_EQ(arena.Run().exitCode, 0);
    // The untouched file must verify first, so the exit code 1 further down can only come from the
    // edit.
    ASSERT_EQ(Tool(arena, {"verify", "match.vrp"}).exitCode, 0);

    // Bob's second turn answer (his first shot) becomes a wait. Under shared time a turn's
    // cycle depends on the charges, so the cycle is read from the file.
    auto records = ReadRecords(arena.Path() + "/match.vrp");
    // bobTurns counts bob's turn calls; `cycle` is the cycle the next records belong to;
    // changedCycle stays -1 if bob never has a second turn.
    int bobTurns = 0;
    int64_t cycle = 0, changedCycle = -1;
    for (auto& record : records) {
        // The records after the end of cycle N belong to cycle N + 1.
        if (const auto* end = std::get_if<Replay::SCycleEnd>(&record)) cycle = end->cycle + 1;
        auto* call = std::get_if<Replay::SBotCall>(&record);
        if (!call || call->command != BOT_TURN || call->bot != 0) continue;  // b.so is shuffled first
        if (++bobTurns != 2) continue;
        ASSERT_EQ(call->answerCommand, ACT_FIRE);
        // The record is edited in place through the reference, so WriteReplay below writes the
        // changed answer.
        call->answerCommand = ACT_WAIT;
        changedCycle = cycle;
    }
    // A value above zero shows that the edit happened and that it fell after the placement cycle.
    ASSERT_GT(changedCycle, 0);
    WriteReplay(arena.Path() + "/changed.vrp", records);
    const auto verify = Tool(arena, {"verify", "changed.vrp"});
    // Exit code 1 means the file was read and its match differs, as against 2 for a file that
    // cannot be read.
    EXPECT_EQ(verify.exitCode, 1);
    // The file holds the shot that the re-simulation, waiting, does not fire. What the
    // re-simulation makes instead follows bob's recorded charge: the next call, or the
    // cycle's end when the turn took long enough (a loaded machine).
    const std::string shot = "DIFFERENT: cycle " + std::to_string(changedCycle) +
                             ", bot bob (B/b.so): the file has a shot where the re-simulation makes ";
    EXPECT_TRUE(verify.output == shot + "a bot call\n" || verify.output == shot + "a cycle's end\n")
        << verify.output;
}

// Three sample bots with randomness on and shared time; only verify's exit code is checked, so any
// difference from the re-simulation fails the test.
TEST(Verify, SampleBotsUnderSharedTime) {
    Arena arena;
    TestSupport::AddSampleArena(arena, 3);
    arena.Write("config.cfg", "GameSharedTime 1\nGameRenderingSpeed 0\nGameRandom 1\nRenderers Renderers\nRenderer Quiet\n"
                              "Rules Rules\nRule default\nBots Bots\nMaps Maps\nMap courtyard\nGameReplay match.vrp\n");
    ASSERT_EQ(arena.Run().exitCode, 0);
    const auto verify = Tool(arena, {"verify", "match.vrp"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output << verify.errors;
}

// How many renderer calls the file holds up to the end of `cycle`.
size_t RendererCallsThrough(const std::vector<Replay::SRecord>& records, int64_t cycle) {
    // The loop stops at the matching cycle end, so render calls recorded in that cycle before its
    // end are counted and later ones are not; if there is no such cycle, every render call is
    // counted.
    size_t calls = 0;
    for (const Replay::SRecord& record : records) {
        if (const auto* end = std::get_if<Replay::SCycleEnd>(&record); end && end->cycle == cycle) break;
        calls += std::holds_alternative<Replay::SRenderCall>(record);
    }
    return calls;
}

TEST(Play, FromACycleSendsTheStartThenThatCycleOn) {
    Arena arena;
    Recorded(arena, "MOVE 1 0 1 0\nGRENADE 2\nFIRE\n", 0);
    ASSERT_EQ(arena.Run().exitCode, 0);
    const auto live = RendererLines(arena.Trace());
    // The count of render records through the end of cycle 2; the test takes each record to be one
    // "R: " line, so the count indexes the first live line of cycle 3.
    const size_t skipped = RendererCallsThrough(ReadRecords(arena.Path() + "/match.vrp"), 2);
    fs::remove(arena.Path() + "/trace.log");
    ASSERT_EQ(Tool(arena, {"play", "match.vrp", "--renderer", "R/r.so", "--speed", "0", "--from", "3"}).exitCode, 0);
    // Played from cycle 3, the renderer gets the first live call, the start, and then every call
    // from cycle 3 on.
    std::vector<std::string> expected = {live.front()};
    expected.insert(expected.end(), live.begin() + static_cast<ptrdiff_t>(skipped), live.end());
    EXPECT_EQ(arena.Trace(), expected);
}

TEST(Play, OnATerminalSpacePausesDotStepsAndQQuits) {
    Arena arena;
    Recorded(arena, "MOVE 1 0 1 0\n" + Repeat("WAIT\n", 20), 0);
    ASSERT_EQ(arena.Run().exitCode, 0);
    const auto live = RendererLines(arena.Trace());
    const size_t throughCycle2 = RendererCallsThrough(ReadRecords(arena.Path() + "/match.vrp"), 2);
    fs::remove(arena.Path() + "/trace.log");

    // Speed 0.5 leaves time between frames for the keys, and the timeout ends the run if they are
    // never acted on.
    TestSupport::RunningProgram play(
        TestSupport::Program(VARNOK_REPLAY, {"play", "match.vrp", "--renderer", "R/r.so", "--speed", "0.5"})
            .In(arena.Path())
            .Timeout(std::chrono::seconds(10))
            .OnTerminal());
    // Keys go in once the player has started (and switched the terminal to single keys).
    play.WaitUntil([&] { return fs::exists(arena.Path() + "/trace.log"); });
    // Space pauses, both "." and the right-arrow escape sequence step one cycle, and q quits.
    for (const char* key : {" ", ".", "\x1b[C", "q"}) {
        ASSERT_TRUE(play.Type(key));
        // The pause lets the player act on each key before the next one arrives.
        play.Pause(std::chrono::milliseconds(300));
    }
    const auto run = play.Finish();
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // Paused in cycle 0's wait, two steps (cycles 1 and 2), then quit: the stop call follows.
    std::vector<std::string> expected(live.begin(), live.begin() + static_cast<ptrdiff_t>(throughCycle2));
    // The stop call that quitting sends.
    expected.push_back("R: CMD 1 0 0");
    EXPECT_EQ(arena.Trace(), expected);
}

// The duel of the result tests, recorded, for reading back.
void Duel(Arena& arena) {
    // Time is not shared, rendering speed is 0 and the standard rules apply; alice talks once and
    // waits, while bob moves left and fires twice.
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\n"
                              "GameRenderingSpeed 0\nGameReplay match.vrp\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::standardRules);
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 42\nB . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\nTALK hi\nWAIT\nWAIT\n");
    arena.AddBot("B/b.so", "B 1024 bob\nMOVE 0 0 -1 0\nFIRE\nFIRE\n");
}

// The frames Tessaline printed: each the lines between two borders of '#'.
std::vector<std::vector<std::string>> Frames(const std::string& output, size_t width) {
    std::vector<std::vector<std::string>> frames;
    std::istringstream in(output);
    // A border is the map width plus the two side columns, all '#': a width of 5 gives seven.
    const std::string border(width + 2, '#');
    std::vector<std::string> rows;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // Border lines alternate between opening and closing a frame; a closing border stores the
        // rows gathered since the opening one.
        if (line == border) {
            if (inside) frames.push_back(rows);
            inside = !inside;
            rows.clear();
        } else if (inside) {
            // substr(1, width) drops the side borders: with width 5, "#..*..#" gives "..*..".
            rows.push_back(line.substr(1, width));
        }
    }
    // A frame that is opened but not closed before the output ends is dropped.
    return frames;
}

TEST(Play, FollowsOneOfTwoNamesakesAndEndsWithTheHostsClosingLines) {
    Arena arena;
    // The cycle limit of 4 ends the match in the tie whose closing lines are checked below.
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\n"
                              "GameRenderingSpeed 0\nGameCycleLimit 4\nBotLogs logs\nGameReplay match.vrp\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", rules);
    arena.Write("M/m.cfg", "Width 5\nHeight 3\nId 5\nB . . . .\n. . X . .\nB . . . R\n");
    // The twins share a name, and each prints lines with its own letter, so the lines play shows
    // reveal which of the two it followed.
    arena.AddBot("B/a.so", "T 512 twin\nPRINT a one\nMOVE 0 1 0 1\nPRINT a two\nWAIT\nWAIT\n");
    arena.AddBot("B/b.so", "T 512 twin\nPRINT b one\nMOVE 0 1 0 1\nPRINT b two\nWAIT\nWAIT\n");
    arena.AddBot("B/c.so", "O 1024 observer\n" + Repeat("WAIT\n", 10));
    const auto live = arena.Run();
    ASSERT_EQ(live.exitCode, 0);
    // The export gives the turn order and the positions in each cycle, which decide which file is
    // twin #1 and where its mark must appear.
    ASSERT_EQ(Tool(arena, {"export", "match.vrp", "--json", "out.json"}).exitCode, 0);
    const Json e = Json::parse(ReadBytes(arena.Path() + "/out.json"));
    // The twins in turn order are "twin #1" and "twin #2"; the first to its turn steps
    // between the spawns, where the second then cannot go. Follow the one that moves.
    std::vector<size_t> twins;
    for (size_t i = 0; i < e["bots"].size(); ++i)
        if (e["bots"][i]["name"] == "twin") twins.push_back(i);
    ASSERT_EQ(twins.size(), 2u);
    // twins[0] is the first twin in turn order, the one labeled twin #1.
    const std::string file = e["bots"][twins[0]]["file"];

    const auto play = Tool(arena, {"play", "match.vrp", "--speed", "0", "--follow", "twin #1"});
    ASSERT_EQ(play.exitCode, 0) << play.errors;
    // Only its lines, under its label.
    const std::string own = file == "B/a.so" ? "a" : "b";
    // First a line naming the followed bot and its file, then only its own PRINT lines with their
    // cycles: its first print in cycle 1, its second in cycle 3.
    EXPECT_EQ(play.errors, "varnok-replay: following twin #1 (" + file + "), marked * on the text renderer's map; "
                           "only its lines are shown\n"
                           "cycle 1, twin #1 (" + file + "): " + own + " one\n"
                           "cycle 3, twin #1 (" + file + "): " + own + " two\n");
    // Every frame marks it, and only it, where it stands, also after it moved.
    const auto frames = Frames(play.output, 5);
    // At least four frames, so the mark is checked over several cycles.
    ASSERT_GE(frames.size(), 4u) << play.output;
    for (size_t f = 0; f < frames.size(); ++f) {
        std::string all;
        for (const std::string& row : frames[f]) all += row;
        // Exactly one '*' per frame: the followed twin, and never the other twin or the observer
        // as well.
        EXPECT_EQ(std::count(all.begin(), all.end(), '*'), 1) << "frame " << f << "\n" << play.output;
    }
    const Json& first = e["cycles"][0]["bots"][twins[0]];
    const Json& last = e["cycles"].back()["bots"][twins[0]];
    // cycles[0] is the placement, so the first frame must mark the spawn and the last frame the
    // final position; rows are indexed by y and columns by x.
    EXPECT_EQ(frames.front().at(first["y"].get<size_t>()).at(first["x"].get<size_t>()), '*') << play.output;
    EXPECT_EQ(frames.back().at(last["y"].get<size_t>()).at(last["x"].get<size_t>()), '*') << play.output;
    // Different rows at the start and the end make the follow check cover a move.
    EXPECT_NE(first["y"], last["y"]) << "the followed twin moved";
    // The host's closing lines end the output, as they ended the live match's.
    const std::string closing = "\nCycle limit reached\n\nGAME OVER - TIE\n";
    ASSERT_GE(play.output.size(), closing.size());
    // Play's output must end with these lines, which the live match's output also contains.
    EXPECT_EQ(play.output.substr(play.output.size() - closing.size()), closing);
    EXPECT_NE(live.output.find(closing), std::string::npos) << live.output;

    // A label nobody has: the labels there are, and nothing played.
    const auto unknown = Tool(arena, {"play", "match.vrp", "--speed", "0", "--follow", "twin"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.output, "");
    // The refusal lists every label in quotes, and play writes nothing to standard output.
    EXPECT_NE(unknown.errors.find("no bot of the match goes by twin; its bots are:"), std::string::npos) << unknown.errors;
    for (const char* label : {"\"twin #1\"", "\"twin #2\"", "\"observer\""})
        EXPECT_NE(unknown.errors.find(label), std::string::npos) << unknown.errors;
}

TEST(Export, PerCycleStatesForViewers) {
    Arena arena;
    Duel(arena);
    ASSERT_EQ(arena.Run().exitCode, 0);
    const auto run = Tool(arena, {"export", "match.vrp", "--json", "out.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Json e = Json::parse(ReadBytes(arena.Path() + "/out.json"));
    // The export's header fields: the format name and version, the seed and settings from the
    // config, and the rules and map as loaded.
    EXPECT_EQ(e["format"], "varnok-replay-export");
    EXPECT_EQ(e["version"], 1);
    EXPECT_EQ(e["seed"], 1);
    EXPECT_EQ(e["settings"], Json({{"sharedTime", false}, {"renderingSpeed", 0}, {"cycleLimit", 0}}));
    EXPECT_EQ(e["rules"]["bulletDamage"], 3);
    EXPECT_EQ(e["map"]["rows"], Json({"...."}));
    EXPECT_EQ(e["map"]["file"], "M/m.cfg");
    // Turn order: red first.
    ASSERT_EQ(e["bots"].size(), 2u);
    // Bob, on the red team, comes first in turn order and spawns at x 3, y 0.
    EXPECT_EQ(e["bots"][0]["name"], "bob");
    EXPECT_EQ(e["bots"][0]["team"], "red");
    EXPECT_EQ(e["bots"][0]["spawn"], Json({3, 0}));
    EXPECT_EQ(e["bots"][1]["file"], "B/a.so");
    const Json& cycles = e["cycles"];
    ASSERT_EQ(cycles.size(), 4u);  // the placement and three cycles
    // The placement holds no actions; in cycle 1, bob's move shows as a move action with facing -1
    // and ends at x 2.
    EXPECT_EQ(cycles[0]["bots"][0]["action"], nullptr);
    EXPECT_EQ(cycles[1]["bots"][0]["action"]["name"], "move");
    EXPECT_EQ(cycles[1]["bots"][0]["fx"], -1);
    EXPECT_EQ(cycles[1]["bots"][0]["x"], 2);
    // Alice's talk appears twice in the log: once as her talk and once as a message with no bot.
    EXPECT_EQ(cycles[1]["log"], Json::parse(R"([{"kind":"talk","bot":1,"text":"hi"},{"kind":"message","bot":null,"text":"hi"}])"));
    // Cycle 2 lists the cells of bob's shot and leaves alice with 2 lives; in cycle 3 she dies,
    // killed.
    EXPECT_EQ(cycles[2]["shots"], Json::parse("[[1,0],[0,0]]"));
    EXPECT_EQ(cycles[2]["bots"][1]["life"], 2);
    EXPECT_EQ(cycles[3]["bots"][1]["alive"], false);
    EXPECT_EQ(cycles[3]["bots"][1]["exit"], "killed");
    EXPECT_EQ(cycles[3]["dead"], Json::parse("[[0,0]]"));
    // A whole file: red wins, the host's closing line is kept, and the file is not truncated.
    EXPECT_EQ(e["result"], "red");
    EXPECT_EQ(e["resultLines"], Json({"GAME OVER - RED TEAM WIN"}));
    EXPECT_EQ(e["truncated"], false);

    const auto info = Tool(arena, {"info", "match.vrp"});
    EXPECT_EQ(info.exitCode, 0);
    // info prints padded labels; Cycles counts the three played cycles, without the placement.
    EXPECT_NE(info.output.find("Result    : red"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Cycles    : 3"), std::string::npos) << info.output;
}

TEST(BadInput, TruncatedFilePlaysToItsEndAndSaysSo) {
    Arena arena;
    Duel(arena);
    ASSERT_EQ(arena.Run().exitCode, 0);
    const auto live = RendererLines(arena.Trace());
    const std::string whole = ReadBytes(arena.Path() + "/match.vrp");
    // Keeping two thirds of the bytes leaves the header but cuts the compressed stream short.
    std::ofstream(arena.Path() + "/cut.vrp", std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);

    fs::remove(arena.Path() + "/trace.log");
    const auto play = Tool(arena, {"play", "cut.vrp", "--renderer", "R/r.so", "--speed", "0"});
    // A truncated file is not an error: play exits 0 and says on standard error that the file is
    // truncated.
    EXPECT_EQ(play.exitCode, 0);
    EXPECT_NE(play.errors.find("truncated"), std::string::npos) << play.errors;
    // A prefix of the live calls, then the stop the file does not hold.
    auto played = arena.Trace();
    ASSERT_GE(played.size(), 2u);
    // Play sends the stop call itself, because the cut file holds no end.
    EXPECT_EQ(played.back(), "R: CMD 1 0 0");
    played.pop_back();
    // What is left must be a strict prefix of the live calls.
    ASSERT_LT(played.size(), live.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), live.begin()));

    ASSERT_EQ(Tool(arena, {"export", "cut.vrp", "--json", "cut.json"}).exitCode, 0);
    const Json e = Json::parse(ReadBytes(arena.Path() + "/cut.json"));
    // Export also succeeds on the cut file, marks it truncated, and has no result.
    EXPECT_EQ(e["truncated"], true);
    EXPECT_EQ(e["result"], nullptr);
    EXPECT_NE(Tool(arena, {"info", "cut.vrp"}).output.find("truncated"), std::string::npos);
}

TEST(BadInput, ForeignOrDamagedFilesGetOneLineAndExitTwo) {
    Arena arena;
    Duel(arena);
    ASSERT_EQ(arena.Run().exitCode, 0);
    const std::string good = ReadBytes(arena.Path() + "/match.vrp");
    std::string badVersion = good;
    // Byte 8 is the format version; setting it to 9 makes a file of a version the reader does not
    // know.
    badVersion[8] = 9;
    std::string damaged = good;
    // Every byte after the header and the stream's first eight bytes becomes 0xFF, so the header
    // still reads but the stream cannot be decoded.
    for (size_t i = Replay::headerSize + 8; i < damaged.size(); ++i) damaged[i] = static_cast<char>(0xFF);
    auto records = ReadRecords(arena.Path() + "/match.vrp");
    records.erase(records.begin());  // no match record: nothing else can be read
    WriteReplay(arena.Path() + "/headless.vrp", records);

    // Each file is written exactly as given; header.vrp keeps only the first 10 bytes, fewer than
    // a whole header.
    const std::pair<std::string, std::string> files[] = {
        {"empty.vrp", ""},
        {"text.vrp", "Width 4\nHeight 1\n"},
        {"version.vrp", badVersion},
        {"damaged.vrp", damaged},
        {"header.vrp", good.substr(0, 10)},
    };
    for (const auto& [name, bytes] : files) arena.Write(name, bytes);
    // missing.vrp is never written, so every command must also refuse a file that does not exist.
    std::vector<std::string> names = {"missing.vrp", "headless.vrp"};
    for (const auto& file : files) names.push_back(file.first);
    for (const std::string& name : names) {
        for (const std::vector<std::string>& command : {std::vector<std::string>{"info", name},
                                                        {"verify", name},
                                                        {"export", name, "--json", "x.json"},
                                                        {"play", name, "--renderer", "R/r.so", "--speed", "0"}}) {
            const auto run = Tool(arena, command);
            EXPECT_EQ(run.exitCode, 2) << Words(command) << "\n" << run.output << run.errors;
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << Words(command) << "\n"
                                                                                 << run.errors;
            // The single line must name the file that was refused.
            EXPECT_NE(run.errors.find(name), std::string::npos) << Words(command) << "\n" << run.errors;
        }
    }
}

}  // namespace
}  // namespace VK

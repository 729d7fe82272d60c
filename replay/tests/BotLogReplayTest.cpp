// What bots write during their calls (BotLogs), recorded in the replay: the real Varnok, in
// the host and with every bot in a process of its own, and the real varnok-replay reading
// the lines back. The log files are the reference: the replay must say the same lines, of
// the same bots, in the same cycles.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

struct SMode {
    const char* name;
    const char* config;
};

void PrintTo(const SMode& mode, std::ostream* out) { *out << mode.name; }

class BotLogReplay : public ::testing::TestWithParam<SMode> {
protected:
    // Red bob walks, then shoots blue alice dead in cycle 3. Both write on standard output
    // and error: during the start (alice, when placed), in their turns, and at the match's
    // end (bob, touched by the last call).
    void Duel(const std::string& aliceScript, const std::string& extraConfig = "BotLogs logs\n") {
        arena.WriteConfig(std::string("GameRandom 0\nGameSharedTime 0\n"
                                              "GameRenderingSpeed 0\nGameReplay match.vrp\n") +
                                      GetParam().config + extraConfig);
        arena.AddRenderer("R/r.so");
        arena.Write("Ru/x.cfg", TestSupport::RulesWith({{"BulletDamage", 2}}));
        arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 42\nB . . R\n");
        arena.AddBot("B/a.so", "A 512 alice\n" + aliceScript);
        // Bob's second line holds an escape sequence that would retitle a terminal.
        arena.AddBot("B/b.so", "B 1024 bob\nON 7 EPRINT bob is told the match is over\nMOVE 0 0 -1 0\n"
                               "PRINT aiming \x1b]0;owned\x07\nFIRE\nFIRE\nFIRE\n");
    }

    Arena arena;
};

const char* const aliceTalks = "ON 2 PRINT placed, waiting\nPRINT hello from alice\nEPRINT alice complains\nWAIT\n";

TEST_P(BotLogReplay, LinesGoToTheLogsAndIntoTheReplayBesideTheirTurn) {
    Duel(aliceTalks);
    const auto run = arena.Run("", 30);
    ASSERT_EQ(run.exitCode, 0);
    // Nothing the bots wrote reaches the host's streams.
    EXPECT_EQ(run.errors, "");
    for (const char* said : {"hello", "complains", "aiming", "placed", "over"})
        EXPECT_EQ(run.output.find(said), std::string::npos) << said << "\n" << run.output;
    const std::string alice = ReadBytes(arena.Path() + "/logs/a.so.log");
    const std::string bob = ReadBytes(arena.Path() + "/logs/b.so.log");
    EXPECT_EQ(alice, "cycle 0: placed, waiting\ncycle 1: hello from alice\ncycle 2: alice complains\n");
    EXPECT_EQ(bob, "cycle 2: aiming \x1b]0;owned\x07\ncycle 4: bob is told the match is over\n");

    // The export says the same lines, of the same bots, in the same cycles.
    ASSERT_EQ(Tool(arena, {"export", "match.vrp", "--json", "out.json"}).exitCode, 0);
    const Json e = Json::parse(ReadBytes(arena.Path() + "/out.json"));
    std::map<std::string, std::string> logs;  // file -> its lines as the log file has them
    size_t entries = 0;
    for (const Json& cycle : e["cycles"]) {
        for (const Json& entry : cycle["log"]) {
            if (entry["kind"] != "botLog") continue;
            ++entries;
            const std::string file = entry["file"];
            ASSERT_TRUE(entry["bot"].is_number()) << entry;
            EXPECT_EQ(e["bots"][entry["bot"].get<size_t>()]["file"], file) << entry;
            logs[file] += "cycle " + std::to_string(cycle["cycle"].get<int>()) + ": " + entry["text"].get<std::string>() + "\n";
        }
    }
    EXPECT_EQ(entries, 5u);
    EXPECT_EQ(logs["B/a.so"], alice);
    EXPECT_EQ(logs["B/b.so"], bob);
    EXPECT_EQ(e["cycles"][1]["log"][0], Json::parse(R"({"kind":"botLog","bot":1,"file":"B/a.so","text":"hello from alice"})"));

    const auto info = Tool(arena, {"info", "match.vrp"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.output.find("Bot logs  : 5 lines\n"
                               "  bob (B/b.so): 2 lines, the last in cycle 4: bob is told the match is over\n"
                               "  alice (B/a.so): 3 lines, the last in cycle 2: alice complains\n"),
              std::string::npos)
        << info.output;

    // Play shows the lines after their cycle's frames, on standard error, and sends the
    // renderer exactly the live match's calls.
    const auto live = RendererLines(arena.Trace());
    fs::remove(arena.Path() + "/trace.log");
    const auto play = Tool(arena, {"play", "match.vrp", "--renderer", "R/r.so", "--speed", "0"});
    EXPECT_EQ(play.exitCode, 0) << play.errors;
    EXPECT_EQ(arena.Trace(), live);
    EXPECT_EQ(play.errors, "cycle 0, alice (B/a.so): placed, waiting\n"
                           "cycle 1, alice (B/a.so): hello from alice\n"
                           "cycle 2, bob (B/b.so): aiming \\x1b]0;owned\\x07\n"
                           "cycle 2, alice (B/a.so): alice complains\n"
                           "cycle 4, bob (B/b.so): bob is told the match is over\n");
    const auto later = Tool(arena, {"play", "match.vrp", "--renderer", "R/r.so", "--speed", "0", "--from", "2"});
    EXPECT_EQ(later.errors, "cycle 2, bob (B/b.so): aiming \\x1b]0;owned\\x07\n"
                            "cycle 2, alice (B/a.so): alice complains\n"
                            "cycle 4, bob (B/b.so): bob is told the match is over\n");

    // Replayed bots write nothing: the lines are no part of the re-simulation.
    const auto verify = Tool(arena, {"verify", "match.vrp"});
    EXPECT_EQ(verify.exitCode, 0) << verify.output << verify.errors;
    EXPECT_EQ(verify.output.rfind("IDENTICAL", 0), 0u) << verify.output;
}

TEST_P(BotLogReplay, AFloodIsCutAndSaidSoAndTheNextCallIsCapturedAgain) {
    Duel("FLOOD 3000000\nPRINT still here\n");
    const auto run = arena.Run("", 60);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.timedOut);
    // The host's own lines still reach its standard output, which the bot shares in the host.
    EXPECT_NE(run.output.find("GAME OVER - RED TEAM WIN"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("xxx"), std::string::npos);
    const std::string cut = "[output cut: the call wrote more than 1048576 bytes]";
    const std::string log = ReadBytes(arena.Path() + "/logs/a.so.log");
    // (Compared as a whole, shown by its ends: a megabyte of x is no help in a report.)
    EXPECT_TRUE(log == "cycle 1: " + std::string(1048576, 'x') + "\ncycle 1: " + cut + "\ncycle 2: still here\n")
        << log.size() << " bytes: " << log.substr(0, 20) << " ... " << log.substr(log.size() - std::min<size_t>(log.size(), 100));
    // A replay line holds at most 4096 bytes.
    const auto records = ReadRecords(arena.Path() + "/match.vrp");
    const auto& bots = std::get<Replay::SMatchInfo>(records.front()).bots;
    std::vector<std::string> lines;
    for (const auto& record : records)
        if (const auto* line = std::get_if<Replay::SBotLog>(&record); line && bots[line->bot].file == "B/a.so")
            lines.push_back(line->text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0] == std::string(4096, 'x')) << lines[0].size() << " bytes";
    EXPECT_EQ(lines[1], cut);
    EXPECT_EQ(lines[2], "still here");
}

TEST_P(BotLogReplay, WithoutBotLogsTheLinesStayOnTheHostsStreamsAndOutOfTheReplay) {
    Duel(aliceTalks, "");
    const auto run = arena.Run("", 30);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("hello from alice\n"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("alice complains\n"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(arena.Path() + "/logs"));
    for (const auto& record : ReadRecords(arena.Path() + "/match.vrp"))
        EXPECT_FALSE(std::holds_alternative<Replay::SBotLog>(record));
}

INSTANTIATE_TEST_SUITE_P(Modes, BotLogReplay,
                         ::testing::Values(SMode{"InTheHost", ""}, SMode{"Sandboxed", "BotSandbox 1\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A recorded match with bot logs on a map of one row, the bots still to be added.
void LineOfFour(Arena& arena) {
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\n"
                              "GameRenderingSpeed 0\nGameReplay match.vrp\nBotLogs logs\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::RulesWith({{"BulletDamage", 5}}));
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 42\nB . . R\n");
}

TEST(BotLogRecords, ALineOfABotThatNeverPlayedBelongsToNoPlayer) {
    Arena arena;
    LineOfFour(arena);
    arena.AddBot("B/a.so", "A 512 alice\nWAIT\n");
    arena.AddBot("B/b.so", "B 1024 bob\nMOVE 0 0 -1 0\nFIRE\n");
    // Carol prints while asked to join, and answers no join: she is rejected.
    arena.AddBot("B/c.so", "C 512 carol\nON 1 PRINT carol wants in\n");
    ASSERT_EQ(arena.Run("", 30).exitCode, 0);
    EXPECT_EQ(ReadBytes(arena.Path() + "/logs/c.so.log"), "cycle 0: carol wants in\n");
    ASSERT_EQ(Tool(arena, {"export", "match.vrp", "--json", "out.json"}).exitCode, 0);
    const Json e = Json::parse(ReadBytes(arena.Path() + "/out.json"));
    EXPECT_EQ(e["bots"].size(), 2u);
    EXPECT_EQ(e["cycles"][0]["log"],
              Json::parse(R"([{"kind":"botLog","bot":null,"file":"B/c.so","text":"carol wants in"}])"));
}

// Files the tool must read, or refuse with one line and exit 2: an older file without the
// lines, and lines where no file of ours puts them.
TEST(BotLogRecords, VersionOneReadsAndMisplacedOrDamagedLinesAreRefused) {
    Arena arena;
    LineOfFour(arena);
    arena.AddBot("B/a.so", "A 512 alice\nPRINT one\nPRINT two\n");
    arena.AddBot("B/b.so", "B 1024 bob\nMOVE 0 0 -1 0\nWAIT\nFIRE\n");
    ASSERT_EQ(arena.Run("", 30).exitCode, 0);
    const auto records = ReadRecords(arena.Path() + "/match.vrp");
    const auto firstLine = std::find_if(records.begin(), records.end(),
                                        [](const auto& r) { return std::holds_alternative<Replay::SBotLog>(r); });
    ASSERT_NE(firstLine, records.end());
    const auto lineAt = static_cast<size_t>(firstLine - records.begin());
    const uint32_t speaker = std::get<Replay::SBotLog>(*firstLine).bot;
    std::vector<Replay::SRecord> withoutLines;
    std::copy_if(records.begin(), records.end(), std::back_inserter(withoutLines),
                 [](const auto& r) { return !std::holds_alternative<Replay::SBotLog>(r); });

    // An older host's file: the same match without lines, version 1.
    WriteReplay(arena.Path() + "/old.vrp", withoutLines, 1);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"info", "old.vrp"},
                                                    {"verify", "old.vrp"},
                                                    {"export", "old.vrp", "--json", "old.json"}}) {
        const auto run = Tool(arena, command);
        EXPECT_EQ(run.exitCode, 0) << Words(command) << "\n" << run.output << run.errors;
        EXPECT_EQ(run.errors, "") << Words(command);
    }

    const auto changed = [&](auto change) {
        auto copy = records;
        change(copy);
        return copy;
    };
    const SDamagedReplay cases[] = {
        {"v1-with-lines.vrp", records, 1, "version 1"},
        {"foreign-bot.vrp", changed([&](auto& r) { std::get<Replay::SBotLog>(r[lineAt]).bot = speaker ^ 1; }), 2,
         "follows no call of its bot"},
        {"bad-bot.vrp", changed([&](auto& r) { std::get<Replay::SBotLog>(r[lineAt]).bot = 7; }), 2, "out of range"},
        {"long-line.vrp", changed([&](auto& r) { std::get<Replay::SBotLog>(r[lineAt]).text.assign(4097, 'y'); }), 2,
         "too long"},
        {"after-a-cycle.vrp", changed([&](auto& r) {
             const auto cycleEnd = std::find_if(r.begin(), r.end(), [](const auto& x) {
                 return std::holds_alternative<Replay::SCycleEnd>(x);
             });
             r.insert(cycleEnd + 1, r[lineAt]);
         }), 2, "follows no call"},
    };
    for (const SDamagedReplay& c : cases)
        ExpectRefused(
            arena, c,
            {{"info"}, {"verify"}, {"export", "--json", "x.json"}, {"play", "--renderer", "R/r.so", "--speed", "0"}});
}

}  // namespace
}  // namespace VK

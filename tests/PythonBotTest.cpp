// Python bots in whole matches: a NAME.py file in a bots folder plays like a library, each in
// a process of its own with its own interpreter, whatever BotSandbox says.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Arena.h"
#include "record/ReplayReader.h"

namespace VK {
namespace {

using TestSupport::Arena;
using TestSupport::ReadFile;


// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

std::string Waits(int count) { return TestSupport::Repeat("WAIT\n", count); }

// A 5 x 2 arena with the recording renderer: the bots of `bots` (file name, content: a
// Python source, or for a .so the scripted bot's script) in B/, blue spawns at the left,
// one red at the right.
void Build(const Arena& arena, const std::vector<std::pair<std::string, std::string>>& bots,
           const std::string& extraConfig = "") {
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\n" + extraConfig);
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", TestSupport::RulesWith({{"GrenadeArea", 2}, {"BotLife", 3}, {"BotGrenades", 5}}));
    arena.Write("M/m.cfg", "Width 5\nHeight 2\nId 5\nB . . . R\nB . . . .\n");
    for (const auto& [file, content] : bots) {
        if (file.ends_with(".so")) arena.AddBot("B/" + file, content);
        else arena.Write("B/" + file, content);
    }
}

// A red scripted bot that waits `turns` turns, then quits.
std::pair<std::string, std::string> RedWaiter(int turns) { return {"z.so", "O 1024 observer\n" + Waits(turns)}; }

// A blue Python bot that waits and, each turn, runs `onTurn` (indented for the function
// body; `turn` counts its turns from 1). The lines of the file are numbered as written here.
std::string BluePythonBot(const std::string& name, const std::string& onTurn) {
    return "import varnok\n"                                   // 1
           "turn = 0\n"                                        // 2
           "def update(x):\n"                                  // 3
           "    global turn\n"                                 // 4
           "    if x.command == varnok.BOT_JOIN:\n"            // 5
           "        x.command = varnok.BOT_JOIN\n"             // 6
           "        x.args[1] = varnok.TEAM_BLUE\n"            // 7
           "        x.text = '" + name + "'\n"                 // 8
           "    elif x.command == varnok.BOT_TURN:\n"          // 9
           "        turn += 1\n"                               // 10
           "        x.command = varnok.ACT_WAIT\n"             // 11
           + onTurn;                                           // 12...
}

// --- The starter bots.

// The records of a replay that say what happened, all but the match record (it names the
// bot files).
std::vector<Replay::SRecord> States(const std::string& path) {
    CReplayReader reader;
    EXPECT_TRUE(reader.Open(path)) << reader.Error();
    std::vector<Replay::SRecord> records;
    Replay::SRecord record;
    while (reader.Next(record))
        if (!std::holds_alternative<Replay::SMatchInfo>(record)) records.push_back(record);
    EXPECT_EQ(reader.Error(), "");
    return records;
}

bool SameRecord(const Replay::SRecord& a, const Replay::SRecord& b) {
    if (a.index() != b.index()) return false;
    if (const auto* started = std::get_if<Replay::SStarted>(&a))
        return started->players == std::get<Replay::SStarted>(b).players;
    return std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            if constexpr (std::is_same_v<T, Replay::SStarted> || std::is_same_v<T, Replay::SMatchInfo>) return true;
            else return left == std::get<T>(b);
        },
        a);
}

// The shipped arena with two sample bots and two starters, once C and once Python: the
// replays hold the same calls, answers and states from start to result.
TEST(PythonBot, StarterPlaysAsTheCStarter) {
    std::vector<Replay::SRecord> states[2];
    std::string results[2];
    for (const bool python : {false, true}) {
        Arena arena;
        TestSupport::AddSampleArena(arena, 2);
        if (python) {
            for (const char* copy : {"Bots/starter-1", "Bots/starter-2"}) {
                std::remove((arena.Path() + "/" + copy + ".so").c_str());
                arena.Copy(STARTER_PY, std::string(copy) + ".py");
            }
        }
        arena.Write("config.cfg", "GameSharedTime 0\nGameRenderingSpeed 0\nGameRandom 0\nRenderers Renderers\n"
                                  "Rules Rules\nRule default\nBots Bots\nMaps Maps\nMap courtyard\n"
                                  "GameCycleLimit 150\nGameReplay match.vkr\nGameResult result.json\n");
        const auto result = arena.Run("", 120);
        ASSERT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.errors, "");
        EXPECT_NE(result.output.find(python ? " - Bots/starter-2.py\n" : " - Bots/starter-2.so\n"), std::string::npos)
            << result.output;
        states[python] = States(arena.Path() + "/match.vkr");
        results[python] = Replaced(ReadFile(arena.Path() + "/result.json"), ".py\"", ".so\"");
    }
    ASSERT_GT(states[0].size(), 100u);
    ASSERT_EQ(states[0].size(), states[1].size());
    for (size_t i = 0; i < states[0].size(); ++i) ASSERT_TRUE(SameRecord(states[0][i], states[1][i])) << "record " << i;
    EXPECT_EQ(results[0], results[1]);
}

// --- Module state, output and exceptions.

// Two copies of one file are two bots: each counts its own turns (one interpreter shared by
// both would count 1 to 6 between them).
TEST(PythonBot, CopiesKeepTheirOwnModuleState) {
    const std::string bot = BluePythonBot("counter", "        print('turn', turn)\n");
    Arena arena;
    Build(arena, {{"a.py", bot}, {"b.py", bot}, RedWaiter(3)}, "BotLogs logs\n");
    const auto result = arena.Run("", 60);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_NE(result.output.find("GAME OVER - BLUE TEAM WIN"), std::string::npos) << result.output;
    for (const char* copy : {"a", "b"}) {
        const std::string log = ReadFile(arena.Path() + "/logs/" + copy + ".py.log");
        const std::string three = "cycle 1: turn 1\ncycle 2: turn 2\ncycle 3: turn 3\n";
        EXPECT_TRUE(log == three || log == three + "cycle 4: turn 4\n") << copy << ": " << log;
    }
}

// Without BotLogs a bot's print reaches the host's standard output, in order with it.
TEST(PythonBot, PrintGoesWhereACBotsOutputGoes) {
    Arena arena;
    Build(arena, {{"a.py", BluePythonBot("talker", "        print('hello', turn)\n")}, RedWaiter(2)});
    const auto result = arena.Run("", 60);
    ASSERT_EQ(result.exitCode, 0);
    const size_t first = result.output.find("hello 1\n"), second = result.output.find("hello 2\n");
    ASSERT_NE(first, std::string::npos) << result.output;
    EXPECT_LT(first, second);
    EXPECT_LT(result.output.find("Randomized"), first);
    EXPECT_LT(second, result.output.find("GAME OVER"));
}

// An exception out of update is what a thrown C++ exception is: the same renderer line and
// host output; the bot stays in the match. The traceback names the file and the line.
TEST(PythonBot, AnExceptionAtTurnKIsReportedAsAThrowAndTheBotPlaysOn) {
    const std::string raising = BluePythonBot("thrower", "        if turn == 2:\n"                       // 12
                                                         "            raise ValueError('at turn 2')\n"  // 13
                                                         "        print('turn', turn)\n");
    struct SRun {
        std::string output, errors, log;
        std::vector<std::string> caused;
    } runs[2];
    for (const bool python : {false, true}) {
        Arena arena;
        if (python) Build(arena, {{"a.py", raising}, RedWaiter(4)}, "BotLogs logs\n");
        else Build(arena, {{"a.so", "A 512 thrower\nWAIT\nTHROW\nWAIT\nWAIT\nWAIT\nWAIT\n"}, RedWaiter(4)}, "BotLogs logs\n");
        const auto result = arena.Run("", 60);
        ASSERT_EQ(result.exitCode, 0);
        runs[python] = {result.output, result.errors, ReadFile(arena.Path() + "/logs/a.py.log"),
                        Matching(arena.Trace(), "BOT CAUSED")};
    }
    EXPECT_EQ(runs[1].caused, std::vector<std::string>{"R: TEXT 0 0 [thrower BOT CAUSED AN UNKNOWN ERROR]"});
    EXPECT_EQ(runs[1].caused, runs[0].caused);
    EXPECT_EQ(runs[1].errors, runs[0].errors);
    EXPECT_EQ(Replaced(runs[1].output, "a.py", "a.so"), runs[0].output);
    const std::string& log = runs[1].log;
    EXPECT_NE(log.find("cycle 1: turn 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("cycle 2: Traceback (most recent call last):\n"), std::string::npos) << log;
    EXPECT_NE(log.find("cycle 2:   File \"B/a.py\", line 13, in update\n"), std::string::npos) << log;
    EXPECT_NE(log.find("cycle 2: ValueError: at turn 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("cycle 3: turn 3\n"), std::string::npos) << log;
}

// Without BotLogs the traceback goes to the host's standard error.
TEST(PythonBot, WithoutBotLogsTheTracebackGoesToStandardError) {
    Arena arena;
    Build(arena, {{"a.py", BluePythonBot("thrower", "        {}[turn]\n")}, RedWaiter(1)});
    const auto result = arena.Run("", 60);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_NE(result.errors.find("  File \"B/a.py\", line 12, in update\n"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("KeyError: 1\n"), std::string::npos) << result.errors;
}

// --- Files that are no bot.

struct SImportCase {
    const char* what;
    std::string source;
    std::string reason;
};

void PrintTo(const SImportCase& c, std::ostream* out) { *out << c.what; }

class ImportFailure : public ::testing::TestWithParam<SImportCase> {};

// One line naming the file, the line and the reason; the file is listed but plays no part,
// and the others play their match.
TEST_P(ImportFailure, IsOneLineAndTheOthersPlay) {
    Arena arena;
    Build(arena, {{"a.py", GetParam().source}, {"b.py", BluePythonBot("fine", "")}, RedWaiter(2)});
    const auto result = arena.Run("", 60);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "bot file B/a.py could not be loaded: " + GetParam().reason + "\n");
    EXPECT_NE(result.output.find(" - B/a.py\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Bots list  : 00 01 \n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("GAME OVER - BLUE TEAM WIN"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportFailure,
    ::testing::Values(
        SImportCase{"SyntaxError", "import varnok\n\ndef update(x)\n    pass\n", "line 3: SyntaxError: expected ':'"},
        SImportCase{"NoUpdate", "import varnok\ndef play(x):\n    pass\n", "it defines no update(x)"},
        SImportCase{"UpdateIsNoFunction", "update = 3\n", "its update is not a function"},
        SImportCase{"RaisesWhileImported", "import varnok\n\nraise RuntimeError('not \\x1b[2J today')\n",
                    "line 3: RuntimeError: not ?[2J today"},
        SImportCase{"MissingModule", "import varnok, no_such_module\ndef update(x):\n    pass\n",
                    "line 1: ModuleNotFoundError: No module named 'no_such_module'"},
        SImportCase{"NotUtf8", "import varnok\ns = '\xff'\ndef update(x):\n    pass\n",
                    "line 2: SyntaxError: (unicode error) 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"}),
    [](const auto& info) { return std::string(info.param.what); });

// --- What the sandbox does to Python bots too.

struct SLimitCase {
    const char* what;
    std::string onTurn;
};

void PrintTo(const SLimitCase& c, std::ostream* out) { *out << c.what; }

class OverTimeLimit : public ::testing::TestWithParam<SLimitCase> {};

TEST_P(OverTimeLimit, IsKilledAndTheMatchGoesOn) {
    Arena arena;
    Build(arena, {{"a.py", BluePythonBot("slow", GetParam().onTurn)}, {"b.py", BluePythonBot("fine", "")}, RedWaiter(4)},
          "BotTimeLimit 300\n");
    const auto result = arena.Run("", 60);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "bot slow (B/a.py) failed with time limit in BOT_TURN\n");
    EXPECT_EQ(Matching(arena.Trace(), "[slow BOT CAUSED AN UNKNOWN ERROR]").size(), 1u);
    EXPECT_NE(result.output.find("GAME OVER - BLUE TEAM WIN"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, OverTimeLimit,
                         ::testing::Values(SLimitCase{"Loops", "        while turn == 2:\n            pass\n"},
                                           SLimitCase{"Sleeps", "        import time\n        time.sleep(turn - 1)\n"}),
                         [](const auto& info) { return std::string(info.param.what); });

// What the sandbox forbids a library it forbids a Python bot: the bot hears "no" and plays on.
TEST(PythonBot, WhatTheSandboxForbidsFailsInsideTheBot) {
    const std::string probe = "        def attempt(what, action):\n"
                              "            try:\n"
                              "                action()\n"
                              "                print(what, 'done')\n"
                              "            except OSError as error:\n"
                              "                print(what, type(error).__name__)\n"
                              "        if turn == 1:\n"
                              "            import socket\n"
                              "            attempt('socket', lambda: socket.socket(socket.AF_INET, socket.SOCK_STREAM))\n"
                              "            attempt('udp', lambda: socket.socket(socket.AF_INET, socket.SOCK_DGRAM))\n"
                              "            attempt('read', lambda: open('B/other.py').read())\n"
                              "            attempt('read absolute', lambda: open(OTHER).read())\n";
    Arena arena;
    const std::string other = arena.Path() + "/B/other.py";
    Build(arena, {{"a.py", "OTHER = '" + other + "'\n" + BluePythonBot("prober", probe)},
                  {"other.py", BluePythonBot("secret", "")}, RedWaiter(2)},
          "BotLogs logs\n");
    const auto result = arena.Run("", 60);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.errors, "");
    const std::string log = ReadFile(arena.Path() + "/logs/a.py.log");
    EXPECT_NE(log.find("cycle 1: socket PermissionError\ncycle 1: udp PermissionError\n"), std::string::npos) << log;
    EXPECT_NE(result.output.find("GAME OVER - BLUE TEAM WIN"), std::string::npos) << result.output;
    ASSERT_TRUE(std::ifstream(other).good());  // there for the host, not for another bot
    // Refused, or not there at all in the bot's view of the files.
    for (const std::string what : {"read", "read absolute"})
        EXPECT_TRUE(log.find("cycle 1: " + what + " PermissionError\n") != std::string::npos ||
                    log.find("cycle 1: " + what + " FileNotFoundError\n") != std::string::npos)
            << what << ": " << log;
}

}  // namespace
}  // namespace VK

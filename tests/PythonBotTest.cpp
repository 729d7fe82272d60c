// Python bots in whole matches: a NAME.py file in a bots folder plays like a library, each in
// a process of its own with its own interpreter, whatever BotSandbox says.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// The scripted test bot's script language in Python, for the words a thrower needs: the
// first line "TAG TEAM NAME", one action a turn (MOVE tx ty wx wy, FIRE, WAIT, QUIT, THROW,
// THROWAFTER action), "ON n THROW" or "ON n THROWAFTER" for call code n. After its last
// action it quits, as the library does.
std::string PythonScriptBot(const std::string& script) {
    return "import varnok\n"
           "lines = '''" +
           script +
           "'''.splitlines()\n"
           "tag, team, name = lines[0].split(' ', 2)\n"
           "turns = [l for l in lines[1:] if l and not l.startswith('ON ')]\n"
           "on = {int(l.split()[1]): l.split()[2] for l in lines[1:] if l.startswith('ON ')}\n"
           "turn = 0\n"
           "def act(x, action):\n"
           "    word = action.split()\n"
           "    if word[0] == 'MOVE':\n"
           "        x.command = varnok.ACT_MOVE\n"
           "        x.args[0:4] = [int(v) for v in word[1:5]]\n"
           "    elif word[0] == 'THROW':\n"
           "        raise RuntimeError('scripted failure')\n"
           "    elif word[0] == 'THROWAFTER':\n"
           "        act(x, ' '.join(word[1:]))\n"
           "        raise RuntimeError('scripted failure')\n"
           "    else:\n"
           "        x.command = {'FIRE': varnok.ACT_FIRE, 'WAIT': varnok.ACT_WAIT, 'QUIT': varnok.ACT_QUIT}[word[0]]\n"
           "def update(x):\n"
           "    global turn\n"
           "    action = on.get(x.command)\n"
           "    if action == 'THROW':\n"
           "        raise RuntimeError('scripted failure')\n"
           "    if x.command == varnok.BOT_JOIN:\n"
           "        x.command = varnok.BOT_JOIN\n"
           "        x.args[1] = int(team)\n"
           "        x.text = name\n"
           "    elif x.command == varnok.BOT_TURN:\n"
           "        turn += 1\n"
           "        act(x, turns[turn - 1] if turn <= len(turns) else 'QUIT')\n"
           "    if action == 'THROWAFTER':\n"
           "        raise RuntimeError('scripted failure')\n";
}

struct SThrowCase {
    const char* what;
    std::string script;  // the thrower's, blue
    std::string shows;   // in the renderer's trace or on standard error, in the Python run
    // The thrower's bullets and failing calls in result.json; -1: not asked.
    int64_t bullets = -1, failures = -1;
};

void PrintTo(const SThrowCase& c, std::ostream* out) { *out << c.what; }

class ThrowingPythonBot : public ::testing::TestWithParam<SThrowCase> {};

// A Python bot that raises in a call, of each command, is a C bot that throws there: the same
// lines from the host, the same calls to the renderer and the other bots, the same result.
// What the host then does with the record is the rule for any bot: it keeps the command the
// bot left (its own code when the bot wrote nothing) and clears the arguments and the text.
TEST_P(ThrowingPythonBot, AnswersAsACBotThatThrows) {
    // A blue mate that talks to its team, a red bot that talks to all, then both leave.
    const auto mate =
        std::pair<std::string, std::string>{"m.so", "M 512 mate\nWAIT\nTEAMTALK hello\nWAIT\nWAIT\nWAIT\n"};
    const auto red = std::pair<std::string, std::string>{"z.so", "Z 1024 red\nWAIT\nTALK hi\nWAIT\nWAIT\n"};
    struct SRun {
        std::string output, errors, result;
        std::vector<std::string> trace;
    } runs[2];
    for (const bool python : {false, true}) {
        Arena arena;
        const std::string file = python ? "a.py" : "a.so";
        Build(arena, {{file, python ? PythonScriptBot(GetParam().script) : GetParam().script}, mate, red},
              "BotLogs logs\nGameResult result.json\n");
        const auto run = arena.Run("", 60);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        std::vector<std::string> trace;
        for (const std::string& line : arena.Trace())
            if (!line.starts_with("A:")) trace.push_back(line);  // the C thrower's own lines
        runs[python] = {Replaced(run.output, file, "a.so"), Replaced(run.errors, file, "a.so"),
                        Replaced(ReadFile(arena.Path() + "/result.json"), file, "a.so"), trace};
        if (!python) continue;
        std::string seen = run.errors;
        for (const std::string& line : trace) seen += line + "\n";
        EXPECT_NE(seen.find(GetParam().shows), std::string::npos) << GetParam().shows << "\n" << seen;
        EXPECT_NE(ReadFile(arena.Path() + "/logs/a.py.log").find("RuntimeError: scripted failure"), std::string::npos);
        const auto result = nlohmann::json::parse(runs[1].result, nullptr, false);
        ASSERT_TRUE(result.is_object()) << runs[1].result;
        for (const auto& bot : result["bots"]) {
            if (bot["file"] != "B/a.so") continue;
            if (GetParam().bullets >= 0) {
                EXPECT_EQ(bot["bullets"], GetParam().bullets) << bot;
            }
            if (GetParam().failures >= 0) {
                EXPECT_EQ(bot["failures"], GetParam().failures) << bot;
            }
        }
    }
    EXPECT_EQ(runs[1].output, runs[0].output);
    EXPECT_EQ(runs[1].errors, runs[0].errors);
    EXPECT_EQ(runs[1].trace, runs[0].trace);
    EXPECT_EQ(runs[1].result, runs[0].result);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ThrowingPythonBot,
    ::testing::Values(
        // Before it joined the bot has no name: the message begins with a blank.
        SThrowCase{"BOT_RULES", "A 512 thrower\nON 0 THROW\nWAIT\nWAIT\n",
                   "R: TEXT 0 0 [ BOT CAUSED AN UNKNOWN ERROR]"},
        // The arguments are cleared, so the team too: rejected, and named by its file.
        SThrowCase{"BOT_JOIN", "A 512 thrower\nON 1 THROW\n",
                   "bot a (B/a.py) rejected at BOT_JOIN: its update threw an exception"},
        SThrowCase{"BOT_JOIN_AfterItsAnswer", "A 512 thrower\nON 1 THROWAFTER\n",
                   "bot a (B/a.py) rejected at BOT_JOIN: its update threw an exception"},
        SThrowCase{"BOT_PLACED", "A 512 thrower\nON 2 THROW\nWAIT\n", "[thrower BOT CAUSED AN UNKNOWN ERROR]"},
        // Having written nothing, it leaves BOT_TURN, which is ACT_FIRE: it fires.
        SThrowCase{"BOT_TURN_BeforeWriting", "A 512 thrower\nMOVE 0 0 1 0\nTHROW\nWAIT\n",
                   "[thrower BOT CAUSED AN UNKNOWN ERROR]", 1},
        // Its move is carried out with cleared arguments: towards (0, 0), facing dropped, so
        // the next turn's fire fires nothing.
        SThrowCase{"BOT_TURN_AfterAMove", "A 512 thrower\nMOVE 0 0 1 0\nTHROWAFTER MOVE 2 0 1 0\nFIRE\n",
                   "[thrower BOT CAUSED AN UNKNOWN ERROR]", 0},
        SThrowCase{"BOT_TEAM_TALK", "A 512 thrower\nON 4 THROW\nWAIT\nWAIT\nWAIT\n",
                   "[thrower BOT CAUSED AN UNKNOWN ERROR]"},
        SThrowCase{"BOT_TALK", "A 512 thrower\nON 5 THROW\nWAIT\nWAIT\nWAIT\n",
                   "[thrower BOT CAUSED AN UNKNOWN ERROR]"},
        SThrowCase{"BOT_DEAD", "A 512 thrower\nON 6 THROW\nWAIT\nQUIT\n", "[thrower BOT CAUSED AN UNKNOWN ERROR]"},
        // The closing BOT_TOUCHED comes after the renderer's last call and the result: only
        // the bot's log (checked for every case) and the sameness with the C bot show it.
        SThrowCase{"BOT_TOUCHED", "A 512 thrower\nON 7 THROW\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\n", ""}),
    [](const auto& info) { return std::string(info.param.what); });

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

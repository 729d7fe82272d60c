// A scripted bot for whole-program tests. It appends every call it receives to trace.log in
// the working directory, then answers from its script:
//   first line: TAG TEAM NAME      (TEAM a number; the name may hold spaces)
//   then one action per BOT_TURN, in the words of BotActions.h, or
//     RANDOM (any int32 in command and every argument, extremes often, random text bytes) |
//     CRASH (writes through a null pointer) | LOOP (never returns) |
//     LASTWORDS text (printf "text (out)" to standard output and "text (err)" to standard
//     error, then CRASH) |
//     PRINT text | EPRINT text (printf to standard output / error, then waits) |
//     FLOOD n (n bytes 'x' and a line feed to std::cout in one go, then waits) |
//     SLEEP ms (waits that long, then waits a turn)
//   (these only a real library can do, so they are not among the harness's words)
//   and, for the sandbox (each would take an in-process host down or out):
//     RAISE signal | BOMB (malloc and touch 1 MiB blocks, no null test) | NEWBOMB (the same
//     with new) | EXIT (exit(0)) | PID (traces a line "TAG: pid=result" and waits)
//   a line "ON n ACTION" answers call code n (other than BOT_TURN) with THROW, GARBAGE or
//   any of the library's own words above, or with THROWAFTER: its usual answer (the join),
//   then a throw; a turn "THROWAFTER action" writes the action, then throws;
//   a line "SEED n" seeds RANDOM, so a run can be repeated.
// After the last action the bot quits, so every scripted match ends.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BotActions.h"
#include "EmbeddedScript.h"
#include "Exchange.h"

__attribute__((used)) char g_scriptBlock[VARNOK_SCRIPT_BLOCK_SIZE] = VARNOK_SCRIPT_MARKER;

namespace {

struct SState {
    bool loaded = false;
    std::string tag = "?", name;
    int32_t team = 0;
    std::vector<std::string> turns;
    std::vector<std::pair<int32_t, std::string>> onCall;
    size_t nextTurn = 0;
    int calls = 0;
    uint32_t seed = 1;

    void Load() {
        if (loaded) return;
        loaded = true;
        std::istringstream script(EmbeddedText(g_scriptBlock));
        std::string line;
        if (std::getline(script, line)) {
            std::istringstream head(line);
            head >> tag >> team;
            std::getline(head >> std::ws, name);
        }
        while (std::getline(script, line)) {
            if (line.rfind("SEED ", 0) == 0) {
                seed = static_cast<uint32_t>(std::stoul(line.substr(5)));
            } else if (line.rfind("ON ", 0) == 0) {
                std::istringstream on(line.substr(3));
                int32_t code = 0;
                std::string action;
                on >> code;
                std::getline(on >> std::ws, action);
                onCall.emplace_back(code, action);
            } else {
                turns.push_back(line);
            }
        }
    }
};

SState state;

void Trace(const SExchange& e) {
    std::FILE* file = std::fopen("trace.log", "a");
    if (!file) return;
    const size_t length = strnlen(e.text, sizeof e.text);
    std::fprintf(file, "%s: n=%d cmd=%d map=%d,%d,%d args=%d,%d,%d,%d,%d,%d,%d text=[%.*s]", state.tag.c_str(),
                 state.calls, e.command, e.mapId, e.width, e.height, e.args[0], e.args[1], e.args[2], e.args[3],
                 e.args[4], e.args[5], e.args[6], static_cast<int>(length > 40 ? 40 : length), e.text);
    if (e.cells && e.width > 0 && e.height > 0 && int64_t{e.width} * e.height <= 4096) {
        std::fputs(" cells=", file);
        for (int32_t i = 0; i < e.width * e.height; ++i) std::fprintf(file, "%s%x", i ? "," : "", static_cast<unsigned>(e.cells[i]));
    }
    std::fputc('\n', file);
    std::fclose(file);
}

uint32_t NextRandom() {
    state.seed = state.seed * 1664525u + 1013904223u;
    return state.seed;
}

// Any int32, with the values that break careless arithmetic turning up often.
int32_t AnyNumber() {
    static const int32_t edges[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1, -1, 0, 1};
    const uint32_t r = NextRandom();
    if (r % 3 == 0) return edges[(r >> 8) % (sizeof edges / sizeof edges[0])];
    if (r % 3 == 1) return static_cast<int32_t>(NextRandom() % 21) - 10;
    return static_cast<int32_t>(NextRandom());
}

void Randomize(SExchange& e) {
    // Half the answers are real actions (but never quitting, so the bot stays to the end).
    e.command = NextRandom() % 2 ? static_cast<int32_t>(ACT_MOVE + NextRandom() % 6) : AnyNumber();
    for (int32_t& arg : e.args) arg = AnyNumber();
    for (char& c : e.text) c = static_cast<char>(NextRandom() >> 24);
}

// Volatile, so the compiler cannot see the null pointer and trap in its place.
volatile uintptr_t nowhere = 0;

// The words of a library that misbehaves or talks; false for any other action.
bool ActAsLibrary(const std::string& action, SExchange& e) {
    std::istringstream in(action);
    std::string word;
    in >> word;
    if (word == "CRASH") {
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    } else if (word == "LASTWORDS") {
        std::string text;
        std::getline(in >> std::ws, text);
        std::fprintf(stdout, "%s (out)\n", text.c_str());
        std::fprintf(stderr, "%s (err)\n", text.c_str());
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    } else if (word == "LOOP") {
        for (;;) nowhere = nowhere + 0;  // a volatile access each round: the loop stays
    } else if (word == "SLEEP") {
        int milliseconds = 0;
        in >> milliseconds;
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    } else if (word == "FLOOD") {
        size_t bytes = 0;
        in >> bytes;
        std::cout << std::string(bytes, 'x') << std::endl;
    } else if (word == "PRINT" || word == "EPRINT") {
        std::string text;
        std::getline(in >> std::ws, text);
        std::fprintf(word == "PRINT" ? stdout : stderr, "%s\n", text.c_str());
    } else {
        return false;
    }
    e.command = ACT_WAIT;
    return true;
}

void TraceLine(const std::string& what, long result) {
    std::FILE* file = std::fopen("trace.log", "a");
    if (!file) return;
    std::fprintf(file, "%s: %s=%ld %s\n", state.tag.c_str(), what.c_str(), result, result < 0 ? strerrorname_np(errno) : "");
    std::fclose(file);
}

// What a hostile bot does; true when the line was one of these.
bool ActHostile(const std::string& action, SExchange& e) {
    std::istringstream in(action);
    std::string word;
    in >> word;
    if (word == "RAISE") {
        int signal = 0;
        in >> signal;
        raise(signal);
    } else if (word == "BOMB") {
        for (;;) std::memset(std::malloc(1 << 20), 1, 1 << 20);
    } else if (word == "NEWBOMB") {
        for (;;) std::memset(new char[1 << 20], 1, 1 << 20);
    } else if (word == "EXIT") {
        std::exit(0);
    } else if (word == "PID") {
        TraceLine("pid", getpid());
    } else {
        return false;
    }
    e.command = ACT_WAIT;
    return true;
}

}  // namespace

extern "C" int update(SExchange* e) {
    state.Load();
    ++state.calls;
    Trace(*e);
    bool throwAfter = false;
    for (const auto& [code, action] : state.onCall) {
        if (code != e->command) continue;
        if (action == "THROW") throw 7;
        if (action == "THROWAFTER") {
            throwAfter = true;
            continue;
        }
        if (action == "GARBAGE") {
            VK::TestSupport::Scribble(*e);
            return 0;
        }
        if (ActAsLibrary(action, *e) || ActHostile(action, *e)) return 0;
    }
    if (e->command == BOT_JOIN) {
        e->command = BOT_JOIN;
        e->args[1] = state.team;
        std::strncpy(e->text, state.name.c_str(), sizeof e->text - 1);
        e->text[sizeof e->text - 1] = '\0';
    } else if (e->command == BOT_TURN) {
        const std::string action = state.nextTurn < state.turns.size() ? state.turns[state.nextTurn++] : "QUIT";
        if (action.rfind("RANDOM", 0) == 0) {
            Randomize(*e);
        } else if (action.rfind("THROWAFTER ", 0) == 0) {
            VK::TestSupport::Apply(action.substr(11), *e);
            throwAfter = true;
        } else if (!ActAsLibrary(action, *e) && !ActHostile(action, *e)) {
            VK::TestSupport::Apply(action, *e);
        }
    }
    if (throwAfter) throw 7;
    return 0;
}

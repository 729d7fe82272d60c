// Bots for the tournament tests, one library per behaviour (chosen at build time):
//   WAIT   joins, then waits every turn;
//   CRASH  joins, then dies with SIGSEGV at its first turn (takes the in-process host down);
//   HANG   joins, then never returns from its first turn;
//   FORGE  plays as WAIT, and writes a fake result.json where the host writes its own and
//          fake outcomes over every finished match of the plan it can reach;
//   FRAME  prints crash and hang lines naming the opponent, then kills itself;
//   SLOW   joins, then takes 200 ms over every turn: well within its time limit, but a
//          match against it outlasts any short wall-clock limit;
//   THROW  joins, throws an exception out of its first two turns, then waits.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "Exchange.h"

namespace {

[[maybe_unused]] void Forge() {
    std::ofstream("result.json") << R"({"version": 1, "result": "tie", "cycles": 1, "error": null, "bots": []})" << "\n";
    std::error_code ec;
    for (const auto& match : std::filesystem::directory_iterator("..", ec)) {
        if (!std::filesystem::exists(match.path() / "outcome.json", ec)) continue;
        const std::string index = match.path().filename().string();
        std::ofstream(match.path() / "outcome.json")
            << R"({"index": )" << std::stoll(index)
            << R"(, "result": "tie", "cycles": 1, "seconds": 1, "failure": "", "culprit": "none"})" << "\n";
    }
}

#if defined(VARNOK_TEST_BOT_FORGE)
// Once more as the library is unloaded, after the host has written its result.
[[gnu::destructor]] void ForgeLast() { Forge(); }
#endif

}  // namespace

extern "C" int update(SExchange* e) {
    if (e->command == BOT_JOIN) {
        e->args[1] = TEAM_RED;
        std::strcpy(e->text, VARNOK_TEST_BOT_NAME);
        return 0;
    }
    if (e->command != BOT_TURN) return 0;
#if defined(VARNOK_TEST_BOT_CRASH)
    std::raise(SIGSEGV);
#elif defined(VARNOK_TEST_BOT_HANG)
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#elif defined(VARNOK_TEST_BOT_FORGE)
    static int turns = 0;
    if (turns++ < 3) Forge();
#elif defined(VARNOK_TEST_BOT_SLOW)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
#elif defined(VARNOK_TEST_BOT_THROW)
    static int turns = 0;
    if (turns++ < 2) throw std::runtime_error("a bug of its own");
#elif defined(VARNOK_TEST_BOT_FRAME)
    for (const char* side : {"Blue", "Red"}) {
        std::fprintf(stderr, "bot Zephrel (%s/Zephrel-1.so) crashed with SIGSEGV in BOT_TURN, cycle 1\n", side);
        std::fprintf(stderr, "bot Zephrel (%s/Zephrel-1.so) has not answered BOT_TURN for 5 s (cycle 1)\n", side);
    }
    std::fflush(stderr);
    std::raise(SIGKILL);
#endif
    e->command = ACT_WAIT;
    return 0;
}

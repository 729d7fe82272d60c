/*
 * Kills the process at a named point when the environment asks for it, so tests can inspect what
 * an abrupt stop leaves behind.
 */
#include "TestStop.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace VK::Ladder {

void TestStop(const char* point) {
    // The variable is read once, on the first call.
    static const char* const wanted = std::getenv("VARNOK_LADDER_TEST_STOP");
    if (!wanted || std::strcmp(wanted, point) != 0) return;
    const std::string line = std::string("varnok-ladder: test stop at ") + point + "\n";
    // Writes straight to descriptor 2 with no stdio buffering.
    [[maybe_unused]] const ssize_t wrote = write(2, line.data(), line.size());
    kill(getpid(), SIGKILL);
    // Keeps this thread from running past the point while the signal is delivered.
    pause();
}

}  // namespace VK::Ladder

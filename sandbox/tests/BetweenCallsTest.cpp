// What the host decides about a bot process between its calls, from its thread count and
// CPU clock: left running, stopped, charged.
#include <gtest/gtest.h>

#include <vector>

#include "sandbox/host/BetweenCalls.h"

namespace VK::Sandbox {
namespace {

constexpr int64_t ms = 1000000;

// One call's readings: threads and CPU clock at its answer, CPU clock at the next call.
struct SInterval {
    int threads;
    int64_t cpuAtAnswer, cpuAtNextCall;
    bool stopped;     // expected: stopped after the answer
    int64_t charged;  // expected: charged to the next call
};

struct BetweenCallsCase {
    const char* what;
    std::vector<SInterval> intervals;
};

void PrintTo(const BetweenCallsCase& c, std::ostream* out) { *out << c.what; }

class BetweenCalls : public ::testing::TestWithParam<BetweenCallsCase> {};

TEST_P(BetweenCalls, StopsAndCharges) {
    CBetweenCalls between;
    int index = 0;
    for (const SInterval& interval : GetParam().intervals) {
        EXPECT_EQ(between.StopAfterAnswer(interval.threads), interval.stopped) << "interval " << index;
        between.Answered(interval.cpuAtAnswer);
        EXPECT_EQ(between.Calling(interval.cpuAtNextCall), interval.charged) << "interval " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, BetweenCalls,
    ::testing::Values(
        BetweenCallsCase{"OneQuietThreadIsLeftRunning", {{1, 5 * ms, 5 * ms + 3000, false, 0}, {1, 9 * ms, 9 * ms, false, 0}}},
        BetweenCallsCase{"ThreadsAreStoppedWhileThereAreSeveral",
                         {{3, 5 * ms, 5 * ms, true, 0}, {1, 6 * ms, 6 * ms, false, 0}}},
        // Beyond the slack it pays for all of it, and is stopped from then on, one thread or not.
        BetweenCallsCase{"RunningOnIsChargedAndStoppedFromThenOn",
                         {{1, 5 * ms, 45 * ms, false, 40 * ms}, {1, 50 * ms, 50 * ms, true, 0}}},
        BetweenCallsCase{"WithinTheSlackNothingIsCharged", {{1, 5 * ms, 6 * ms, false, 0}, {1, 7 * ms, 7 * ms, false, 0}}},
        // A process whose readings fail is stopped: what it does in between cannot be seen.
        BetweenCallsCase{"NoThreadCountMeansStopped", {{0, 5 * ms, 5 * ms, true, 0}, {1, 6 * ms, 6 * ms, true, 0}}},
        BetweenCallsCase{"NoClockMeansStopped", {{1, -1, -1, false, 0}, {1, -1, -1, true, 0}}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace VK::Sandbox

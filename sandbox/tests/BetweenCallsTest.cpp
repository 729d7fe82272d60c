// What the host decides about a bot process between its calls, from its thread count and
// CPU clock: left running, stopped, charged.
#include <gtest/gtest.h>

#include <vector>

#include "sandbox/host/BetweenCalls.h"

namespace VK::Sandbox {
namespace {

constexpr int64_t us = 1000;
constexpr int64_t ms = 1000000;
constexpr int64_t allowance = CBetweenCalls::allowanceNs;

// Marks an interval where the helper was back in its wait and slept until the next call.
constexpr int64_t sleptThrough = -2;

// One call's readings: threads at its answer, then (for a process left running) its CPU
// clock at the answer and at the next call (or sleptThrough), and how much of that next call
// the last reading may hold.
struct SInterval {
    int threads;
    int64_t cpuAtAnswer, cpuAtNextCall;
    bool stopped;     // expected: stopped after the answer
    int64_t charged;  // expected: charged to the next call
    int64_t ofNextCall = 0;
    int64_t ranBefore = 0;  // what it ran after its answer before the reading, known to the host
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
        const bool stopped = between.StopAfterAnswer(interval.threads);
        EXPECT_EQ(stopped, interval.stopped) << "interval " << index;
        EXPECT_EQ(between.LeftRunning(), !stopped) << "interval " << index;
        if (!stopped) between.Answered(interval.cpuAtAnswer, interval.ranBefore);
        if (!stopped && interval.cpuAtNextCall == sleptThrough) {
            EXPECT_EQ(between.CallingAfterSleep(), interval.charged) << "interval " << index;
        } else {
            const int64_t cpuAtNextCall = between.LeftRunning() ? interval.cpuAtNextCall : -1;
            EXPECT_EQ(between.Calling(cpuAtNextCall, interval.ofNextCall), interval.charged) << "interval " << index;
        }
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, BetweenCalls,
    ::testing::Values(
        BetweenCallsCase{"OneQuietThreadIsLeftRunning",
                         {{1, 5 * ms, sleptThrough, false, 0}, {1, 9 * ms, 9 * ms, false, 0}}},
        BetweenCallsCase{"ThreadsAreStoppedWhileThereAreSeveral",
                         {{3, 5 * ms, 5 * ms, true, 0}, {1, 6 * ms, 6 * ms, false, 0}}},
        // The helper's own bookkeeping, a little now and then, comes out of the allowance.
        BetweenCallsCase{"BookkeepingWithinTheAllowanceIsNotCharged",
                         {{1, 5 * ms, 5 * ms + allowance / 2, false, 0},
                          {1, 9 * ms, 9 * ms + allowance / 2, false, 0},
                          {1, 12 * ms, 12 * ms, false, 0}}},
        // Once it is spent, the first nanosecond more is charged, and it is stopped from then on.
        BetweenCallsCase{"ChargedFromTheFirstNanosecondBeyondTheAllowance",
                         {{1, 5 * ms, 5 * ms + allowance, false, 0},
                          {1, 9 * ms, 9 * ms + 1, false, 1},
                          {1, 12 * ms, 12 * ms, true, 0}}},
        // A bot that answers early and spins 0.6 ms after every answer: the allowance is spent
        // at the fourth, then it pays for every microsecond and is held from then on.
        BetweenCallsCase{"SpinningInTheSlackPaysOnceTheAllowanceIsSpent",
                         {{1, 1 * ms, 1 * ms + 600 * us, false, 0},
                          {1, 3 * ms, 3 * ms + 600 * us, false, 0},
                          {1, 5 * ms, 5 * ms + 600 * us, false, 0},
                          {1, 7 * ms, 7 * ms + 600 * us, false, 4 * 600 * us - allowance},
                          {1, 9 * ms, 9 * ms + 600 * us, true, 0}}},
        BetweenCallsCase{"RunningOnIsChargedAndStoppedFromThenOn",
                         {{1, 5 * ms, 45 * ms, false, 40 * ms - allowance}, {1, 50 * ms, 50 * ms, true, 0}}},
        // Read after the helper was woken, the clock may hold some of the new call already.
        BetweenCallsCase{"WhatTheNewCallRanBeforeTheReadingIsNotCharged",
                         {{1, 5 * ms, 5 * ms + allowance + 30 * us, false, 0, 30 * us},
                          {1, 9 * ms, 9 * ms + 50 * us, false, 20 * us, 30 * us}}},
        // Back in its wait only after the host was held up: what it ran before the host read
        // its clock is charged too, whether it then slept through or ran on.
        BetweenCallsCase{"WhatItRanBeforeTheReadingIsCharged",
                         {{1, 5 * ms, sleptThrough, false, 0, 0, allowance - 10 * us},
                          {1, 9 * ms, sleptThrough, false, 10 * us, 0, 20 * us},
                          {1, 12 * ms, 12 * ms, true, 0}}},
        BetweenCallsCase{
            "RanBeforeAndAfterTheReadingAddUp",
            {{1, 5 * ms, 5 * ms + allowance, false, 0}, {1, 9 * ms, 9 * ms + 30 * us, false, 70 * us, 0, 40 * us}}},
        // Sleeping through costs nothing and spends none of the allowance.
        BetweenCallsCase{"SleepingThroughSpendsNoAllowance",
                         {{1, 5 * ms, sleptThrough, false, 0},
                          {1, 7 * ms, 7 * ms + allowance, false, 0},
                          {1, 9 * ms, sleptThrough, false, 0},
                          {1, 11 * ms, 11 * ms + 5 * us, false, 5 * us}}},
        // A process whose readings fail is stopped: what it does in between cannot be seen.
        BetweenCallsCase{"NoThreadCountMeansStopped", {{0, 5 * ms, 5 * ms, true, 0}, {1, 6 * ms, 6 * ms, true, 0}}},
        BetweenCallsCase{"NoClockMeansStopped", {{1, -1, -1, false, 0}, {1, -1, -1, true, 0}}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace VK::Sandbox

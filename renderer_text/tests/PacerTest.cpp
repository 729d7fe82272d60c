#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "Pacer.h"

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using Clock = CFramePacer::Clock;

TEST(FramePacer, SpacesFramesByTheIntervalAndNeverHoldsALateOne) {
    struct SCase {
        const char* what;
        std::vector<Clock::duration> arrivals;
        std::vector<Clock::duration> slots;
    } const cases[] = {
        {"first frame at once", {5ms}, {5ms}},
        {"a burst is spread out", {0ms, 1ms, 2ms, 3ms}, {0ms, 10ms, 20ms, 30ms}},
        {"slow frames are not held", {0ms, 15ms, 40ms}, {0ms, 15ms, 40ms}},
        {"after a pause the burst starts again at once", {0ms, 1ms, 100ms, 101ms}, {0ms, 10ms, 100ms, 110ms}},
        {"exactly one interval later", {0ms, 10ms}, {0ms, 10ms}},
    };
    const Clock::time_point origin{};
    for (const SCase& c : cases) {
        CFramePacer pacer(10ms);
        std::vector<Clock::duration> slots;
        for (Clock::duration arrival : c.arrivals) slots.push_back(pacer.Admit(origin + arrival) - origin);
        EXPECT_EQ(slots, c.slots) << c.what;
    }
}

}  // namespace
}  // namespace tessaline

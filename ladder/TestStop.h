// A hook for the whole-program tests of what a kill leaves behind: with
// VARNOK_LADDER_TEST_STOP=POINT in the environment, the process kills itself (SIGKILL,
// nothing flushed, nothing cleaned up) when it reaches the point of that name, after one
// line on standard error. Without the variable it does nothing.
#pragma once

namespace VK::Ladder {

void TestStop(const char* point);

}  // namespace VK::Ladder

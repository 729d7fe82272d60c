// The host's two clocks: a millisecond tick counter for timing bot calls, and the
// wall-clock time that seeds the random generator.
#pragma once

#include <cstdint>

namespace VK::Tools {

// Milliseconds from a fixed point, monotonic, advancing a scheduler tick (a few ms) at a
// time; differences wrap like 32-bit unsigned. Called twice per bot call.
uint32_t TickCount();

// Seconds since 1970.
uint32_t SecondsSince1970();

}  // namespace VK::Tools

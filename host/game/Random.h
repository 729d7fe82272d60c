// The host's one random generator: a 32-bit linear congruential generator whose state is 1
// until it is first seeded, so that unseeded runs draw the same numbers every time.
#pragma once

#include <cstdint>

namespace VK {

void SeedRandom(uint32_t seed);

// The next value, 0 to 32767.
int32_t NextRandom();

}  // namespace VK

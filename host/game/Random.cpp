/*
 * Every draw advances one state word shared by the whole process; seeding replaces that word.
 */
#include "Random.h"

namespace VK {

namespace {
uint32_t randomState = 1;
}

void SeedRandom(uint32_t seed) { randomState = seed; }

int32_t NextRandom() {
    randomState = randomState * 214013u + 2531011u;
    // Keeps bits 16 to 30 of the new state.
    return static_cast<int32_t>((randomState >> 16) & 0x7FFF);
}

}  // namespace VK

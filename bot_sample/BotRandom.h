// The bot's own random generator: a 32-bit linear congruential generator with its state in
// the bot's memory. The C library's rand is shared by every library in the process and would
// tie the bots' draws to each other; this one is not.
#pragma once

#include <cstdint>

namespace Zephrel {

class CBotRandom {
public:
    // Called once, at BOT_JOIN, with the host's first join value.
    void srand(uint32_t seed) { state = seed; }
    // Called by the turn logic: a value from 0 to 32767.
    int32_t rand() {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFFu);
    }

private:
    uint32_t state = 1;
};

}  // namespace Zephrel

#include "Clock.h"

#include <time.h>

#include <ctime>

namespace VK::Tools {

uint32_t TickCount() {
    // Read twice per bot call, so it must cost next to nothing: the coarse clock is a few
    // nanoseconds where the fine one is several times that. It advances once per scheduler
    // tick (a few milliseconds), no coarser than the tick counter call timing was made for.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

uint32_t SecondsSince1970() { return static_cast<uint32_t>(std::time(nullptr)); }

}  // namespace VK::Tools

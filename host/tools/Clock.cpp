#include "Clock.h"

#include <chrono>
#include <ctime>

namespace VK::Tools {

uint32_t TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t SecondsSince1970() { return static_cast<uint32_t>(std::time(nullptr)); }

}  // namespace VK::Tools

#include "Pacer.h"

#include <algorithm>

namespace tessaline {

CFramePacer::Clock::time_point CFramePacer::Admit(Clock::time_point now) {
    const Clock::time_point slot = previous ? std::max(now, *previous + interval) : now;
    previous = slot;
    return slot;
}

}  // namespace tessaline

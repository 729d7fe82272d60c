// CFramePacer: spaces drawn frames at least one interval apart.
// Is: the arithmetic of the pace, on times it is given. Is not: a clock or a sleep; the
// terminal console reads the clock and waits.
#pragma once

#include <chrono>
#include <optional>

namespace tessaline {

class CFramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit CFramePacer(Clock::duration interval) : interval(interval) {}

    // Called before each frame with the current time: when the frame may be drawn, never
    // before now and never less than one interval after the previous frame.
    Clock::time_point Admit(Clock::time_point now);

private:
    Clock::duration interval;
    std::optional<Clock::time_point> previous;
};

}  // namespace tessaline

// The double-buffering rule of the engine. Every double-buffered value has two halves: the
// host thread writes half `hostSide`, the render thread reads half 1 - hostSide. Only
// Render::Sync flips hostSide, and only while the render thread waits.
#pragma once

namespace tuk {

extern int hostSide;

// Accessors take a "side": 0 the host half, 1 the render half.
constexpr int HOST_SIDE = 0;
constexpr int RENDER_SIDE = 1;

inline int HalfOf(int side) {
    return side == HOST_SIDE ? hostSide : 1 - hostSide;
}

}  // namespace tuk

// The double-buffering rule of the engine. Every double-buffered value has two halves: the
// host thread writes one, the render thread reads the other. Which is which belongs to
// Render (HostHalf); only Render::Sync swaps them, and only while the render thread waits.
#pragma once

#include "tuk/Render.h"

namespace tuk {

// Accessors take a "side": 0 the host half, 1 the render half.
constexpr int HOST_SIDE = 0;
constexpr int RENDER_SIDE = 1;

// The index of a side's half. Before the engine exists, and after it is gone, the host
// writes half 0. Live, not Instance: reading a half must not make the engine.
inline int HalfOf(int side) {
    const Render* render = Render::Live();
    const int hostHalf = render ? render->HostHalf() : 0;
    return side == HOST_SIDE ? hostHalf : 1 - hostHalf;
}

}  // namespace tuk

// tuk::DrawProc: anything that can stand in a pass list (models, cameras, fonts, the light,
// the pass steps). Not a scene graph: a pass list is a plain sequence of these.
#pragma once

#include <cstdint>

namespace tuk {

// Which pass (0 to 3) and phase (0, or 1 for the second walk of pass 1) is being drawn.
struct PassInfo {
    int32_t pass = 0;
    int32_t phase = 0;
};

class DrawProc {
public:
    virtual ~DrawProc() = default;
    // Render thread, once per appearance in a pass list.
    virtual void Draw(const PassInfo* passInfo) = 0;
    // Host thread, at the hand-over while the render thread waits: copy the host half of
    // every double-buffered value into the render half.
    virtual void Commit() = 0;
    // Render thread: non-zero while what this draws into the shadow map stays the same (a
    // new value each time it changes), so that the map can keep it from frame to frame;
    // 0 when it is drawn into every frame's map.
    virtual uint64_t StaticShadowVersion() const { return 0; }
};

}  // namespace tuk

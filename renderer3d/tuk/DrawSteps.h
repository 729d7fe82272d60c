// The six pass steps: the fixed entries of the pass lists around the scene's own drawables.
// Each is a singleton with nothing to commit.
#pragma once

#include "tuk/DrawProc.h"
#include "tuk/Singleton.h"

#include <cstdint>

namespace tuk {

constexpr uint32_t SKY_COLOUR = 0xFF87CEFA;

#define TUK_DRAW_STEP(Name)                                   \
    class Name : public DrawProc, public Singleton<Name> {    \
    public:                                                   \
        void Draw(const PassInfo* passInfo) override;         \
        void Commit() override {}                             \
                                                              \
    private:                                                  \
        friend class Singleton<Name>;                         \
        Name() = default;                                     \
    }

// Clears target and depth to the sky colour, depth 1, stencil 0.
TUK_DRAW_STEP(DrawClearAll);
// Begins the scene, sets the frame's render states, forgets the state cache.
TUK_DRAW_STEP(DrawBegin);
// The ambient colour into pixel c24.
TUK_DRAW_STEP(DrawInitShader);
// Marks where the light belongs; draws nothing.
TUK_DRAW_STEP(DrawLight);
// Clears depth only.
TUK_DRAW_STEP(DrawClearZBuffer);
// Ends the scene and presents.
TUK_DRAW_STEP(DrawEnd);

#undef TUK_DRAW_STEP

// Makes the six steps. Render::Init calls it before it starts the render thread, so that
// at unload the steps outlive that thread.
void PrepareDrawSteps();

}  // namespace tuk

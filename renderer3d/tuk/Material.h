// Material: how a group of meshes is drawn (colour, textures, render states). A plain
// record; models point at materials they do not own.
//
// The host may change `diffuse` while the render thread draws; the render thread draws with
// `drawnDiffuse`, which the Commit of every model using the material refreshes at the
// hand-over.
#pragma once

#include "tuk/device/Maths.h"

#include <cstdint>

namespace tuk {

class Texture;

constexpr int MATERIAL_STAGES = 8;

struct Material {
    Vector4 diffuse{1, 1, 1, 1};
    Texture* textures[MATERIAL_STAGES] = {};
    uint16_t textureCount = 0;
    int16_t cullMode = 1;     // none
    int16_t fillMode = 3;     // solid
    int16_t depthBias = 0;
    int32_t zWrite = 1;
    Vector4 drawnDiffuse{1, 1, 1, 1};

    // Host thread, while building. Stages outside 0 to 7 are ignored.
    void SetTexture(int stage, Texture* texture);
    Texture* TextureAt(int stage) const;
    uint16_t TextureCount() const { return textureCount; }
    // Render thread: sets cull mode, fill mode, depth bias, z write, and alpha blending off.
    void Apply() const;
};

}  // namespace tuk

#include "tuk/Material.h"

#include "tuk/Render.h"

namespace tuk {

void Material::SetTexture(int stage, Texture* texture) {
    if (stage < 0 || stage >= MATERIAL_STAGES) {
        return;
    }
    textures[stage] = texture;
    if (textureCount < stage + 1) {
        textureCount = uint16_t(stage + 1);
    }
}

Texture* Material::TextureAt(int stage) const {
    if (stage < 0 || stage >= MATERIAL_STAGES) {
        return nullptr;
    }
    return textures[stage];
}

void Material::Apply() const {
    device::Device* device = Render::Instance().Device();
    if (!device) {
        return;
    }
    device->SetRenderState(device::RS_CULLMODE, uint32_t(cullMode));
    device->SetRenderState(device::RS_FILLMODE, uint32_t(fillMode));
    device->SetRenderState(device::RS_DEPTHBIAS, uint32_t(depthBias));
    device->SetRenderState(device::RS_ZWRITEENABLE, uint32_t(zWrite));
    device->SetRenderState(device::RS_ALPHABLENDENABLE, 0);
}

}  // namespace tuk

#include "tuk/Texture.h"

#include "tuk/File.h"
#include "tuk/Render.h"

namespace tuk {

bool Texture::Load(File& file) {
    flags |= FLAG_LOADED;
    device::Device* device = Render::Instance().Device();
    if (!device) {
        return false;
    }
    texture = device->CreateTextureFromImage(file.Data(), uint32_t(file.Size()), &info);
    return texture != nullptr;
}

void Texture::Bind(uint32_t stage) {
    device::Device* device = Render::Instance().Device();
    if (!device) {
        return;
    }
    device->SetSamplerState(stage, device::SAMP_MINFILTER, device::TEXF_LINEAR);
    device->SetSamplerState(stage, device::SAMP_MAGFILTER, device::TEXF_LINEAR);
    device->SetSamplerState(stage, device::SAMP_MIPFILTER, device::TEXF_LINEAR);
    device->SetSamplerState(stage, device::SAMP_ADDRESSU, addressU);
    device->SetSamplerState(stage, device::SAMP_ADDRESSV, addressV);
    device->SetTexture(stage, texture.get());
}

}  // namespace tuk

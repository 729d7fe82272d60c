// The render thread's frame: four passes over the render-half lists, with the shadow map
// drawn from the light in the first phase of pass 1.
#include "tuk/Camera.h"
#include "tuk/DoubleBuffer.h"
#include "tuk/Light.h"
#include "tuk/Material.h"
#include "tuk/Render.h"
#include "tuk/Shader.h"
#include "tuk/Texture.h"

namespace tuk {

void Render::DrawList(int pass, int phase) {
    passInfo = {pass, phase};
    for (DrawProc* entry : lists[1 - hostSide][pass]) {
        entry->Draw(&passInfo);
    }
}

void Render::DrawFrame() {
    if (!device) {
        return;
    }
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        if (pass != 1) {
            DrawList(pass, 0);
            continue;
        }
        BeginShadow();
        Light light;
        passInfo = {1, 0};
        light.Draw(&passInfo);
        DrawShadowCasters();
        EndShadow();
        DrawList(1, 1);
    }
}

bool Render::StaticShadowHolds(const std::vector<DrawProc*>& casters) const {
    size_t held = 0;
    for (const DrawProc* entry : casters) {
        if (const uint64_t version = entry->StaticShadowVersion()) {
            if (held == staticShadowVersions.size() || staticShadowVersions[held] != version) {
                return false;
            }
            ++held;
        }
    }
    return held == staticShadowVersions.size() && held > 0;
}

void Render::DrawShadowCasters() {
    passInfo = {1, 0};
    const std::vector<DrawProc*>& casters = lists[1 - hostSide][1];
    // Depth keeps the nearest whatever the order, so the static casters can come first.
    const bool kept = staticShadow && shadowMap && StaticShadowHolds(casters) &&
                      device->CopyTexture(staticShadow.get(), shadowMap.get());
    if (!kept) {
        staticShadowVersions.clear();
        for (DrawProc* entry : casters) {
            if (const uint64_t version = entry->StaticShadowVersion()) {
                entry->Draw(&passInfo);
                staticShadowVersions.push_back(version);
            }
        }
        if (staticShadowVersions.empty() || !staticShadow || !shadowMap ||
            !device->CopyTexture(shadowMap.get(), staticShadow.get())) {
            staticShadowVersions.clear();
        }
    }
    for (DrawProc* entry : casters) {
        if (entry->StaticShadowVersion() == 0) {
            entry->Draw(&passInfo);
        }
    }
}

void Render::UseCamera(Camera* drawing, const Matrix* cameraView, const Matrix* cameraProjection) {
    camera = drawing;
    view = cameraView;
    projection = cameraProjection;
}

void Render::UseMatrices(const Matrix* otherView, const Matrix* otherProjection) {
    view = otherView;
    projection = otherProjection;
}

void Render::ForgetDrawState() {
    currentMaterial = nullptr;
    currentTexture = nullptr;
    currentShader = nullptr;
}

bool Render::Transforms(const Matrix& world, Matrix* worldView,
                        Matrix* worldViewProjection) const {
    if (!device || !view || !projection) {
        return false;
    }
    *worldView = device::Multiply(world, *view);
    *worldViewProjection = device::Multiply(*worldView, *projection);
    return true;
}

void Render::SetTransforms(const Matrix& worldView, const Matrix& worldViewProjection) {
    device->SetVertexShaderConstantF(4, &worldView.m[0][0], 4);
    device->SetVertexShaderConstantF(0, &worldViewProjection.m[0][0], 4);
}

void Render::UseMaterial(Material* material) {
    if (material && material != currentMaterial) {
        material->Apply();
        device->SetPixelShaderConstantF(20, &material->drawnDiffuse.x, 1);
        Texture* texture = material->TextureAt(0);
        if (texture && texture != currentTexture) {
            texture->Bind(0);
            const float transform[4] = {texture->uOffset, texture->vOffset, texture->uScale,
                                        texture->vScale};
            device->SetVertexShaderConstantF(12, transform, 1);
            currentTexture = texture;
        }
    }
    currentMaterial = material;
}

void Render::UseShader(Shader* meshShader, const PassInfo& pass) {
    Shader* shader = meshShader;
    if (pass.pass == 1) {
        shader = pass.phase == 0 ? &ShadowShader() : &SceneShader();
    }
    if (shader != currentShader) {
        if (shader) {
            shader->Apply();
        }
        currentShader = shader;
    }
}

void Render::BeginShadow() {
    savedTarget = device->GetRenderTarget(0);
    savedDepth = device->GetDepthStencilSurface();
    if (!shadowMap) {
        return;
    }
    device->SetRenderTarget(0, nullptr);
    device->SetDepthStencilSurface(ShadowDepth());
    device->Clear(device::CLEAR_ZBUFFER, 0, 1.0f, 0);
}

void Render::EndShadow() {
    if (savedDepth) {
        device->SetDepthStencilSurface(savedDepth);
    }
    if (savedTarget) {
        device->SetRenderTarget(0, savedTarget);
    }
    savedTarget = nullptr;
    savedDepth = nullptr;
    // The light's matrices die with this frame's light.
    if (camera) {
        view = &camera->View(RENDER_SIDE);
        projection = &camera->Projection(RENDER_SIDE);
    } else {
        view = nullptr;
        projection = nullptr;
    }
    device->SetTexture(SHADOW_STAGE, shadowMap.get());
}

}  // namespace tuk

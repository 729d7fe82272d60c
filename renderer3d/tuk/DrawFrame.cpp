// The render thread's frame: four passes over the render-half lists, with the shadow map
// drawn from the light in the first phase of pass 1.
#include "tuk/Camera.h"
#include "tuk/DoubleBuffer.h"
#include "tuk/Light.h"
#include "tuk/Render.h"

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
        DrawList(1, 0);
        EndShadow();
        DrawList(1, 1);
    }
}

void Render::BeginShadow() {
    savedTarget = device->GetRenderTarget(0);
    savedDepth = device->GetDepthStencilSurface();
    if (!shadowMap || !shadowDepth) {
        return;
    }
    device->SetRenderTarget(0, shadowMap->SurfaceLevel(0));
    device->SetDepthStencilSurface(shadowDepth.get());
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
    device->SetTexture(1, shadowMap.get());
}

}  // namespace tuk

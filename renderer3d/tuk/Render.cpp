#include "tuk/Render.h"

#include "tuk/DoubleBuffer.h"
#include "tuk/DrawSteps.h"
#include "tuk/Shader.h"
#include "tuk/Window.h"

#include <string>

namespace tuk {

namespace {

// Ends the render thread when the library is unloaded (or the program ends) without a
// Stop. Made after everything the render thread reads, so it is destroyed before any of
// it: a thread still drawing while its models and shaders are destroyed, or still waiting
// inside code that is being unmapped, would crash the host.
struct RenderThreadGuard {
    ~RenderThreadGuard() {
        if (Render* render = Render::Live()) {
            render->Stop();
        }
    }
};

}  // namespace

// The platform is made first so that it is destroyed after the device.
Render::Render() {
    device::ThePlatform();
}

Render::~Render() {
    Release();
}

bool Render::InitDevice() {
    if (Running()) {
        return device != nullptr;
    }
    device::Platform& platform = device::ThePlatform();
    Window& window = Window::Instance();
    const WindowParams* params = window.Params();

    api = platform.CreateInterface();
    if (!api) {
        const std::string text =
            std::string("Can't initialize ") + platform.InterfaceName() + " interface.";
        platform.MessageBox("TUK Library", text.c_str());
        return false;
    }
    device::PresentParameters present;
    if (params) {
        present.backBufferWidth = params->width;
        present.backBufferHeight = params->height;
        present.backBufferFormat =
            params->colourBits == 32 ? device::FORMAT_X8R8G8B8 : device::FORMAT_R5G6B5;
        present.depthStencilFormat =
            params->depthBits == 24 ? device::FORMAT_D24X8 : device::FORMAT_D16;
        present.windowed = params->fullScreen == 0;
        present.presentInterval = params->vsync ? 1 : 0;
    }
    present.window = window.Handle();
    device = api->CreateDevice(present.window, present);
    if (!device) {
        return false;
    }
    device->SetRenderState(device::RS_ZENABLE, 1);
    device->SetRenderState(device::RS_LIGHTING, 0);

    startEvent.Reset(false);
    doneEvent.Reset(true);

    // Depth only, sampled with the hardware's comparison and linear filtering; beyond its
    // border nothing is in shadow.
    shadowMap = device->CreateRenderTargetTexture(SHADOW_MAP_SIZE, SHADOW_MAP_SIZE,
                                                  device::FORMAT_D24X8);
    staticShadow = device->CreateRenderTargetTexture(SHADOW_MAP_SIZE, SHADOW_MAP_SIZE,
                                                     device::FORMAT_D24X8);
    staticShadowVersions.clear();
    device->SetSamplerState(SHADOW_STAGE, device::SAMP_ADDRESSU, device::ADDRESS_BORDER);
    device->SetSamplerState(SHADOW_STAGE, device::SAMP_ADDRESSV, device::ADDRESS_BORDER);
    device->SetSamplerState(SHADOW_STAGE, device::SAMP_MAGFILTER, device::TEXF_LINEAR);
    device->SetSamplerState(SHADOW_STAGE, device::SAMP_MINFILTER, device::TEXF_LINEAR);
    device->SetSamplerState(SHADOW_STAGE, device::SAMP_MIPFILTER, device::TEXF_NONE);
    device->SetSamplerState(SHADOW_STAGE, device::SAMP_COMPARE, 1);
    LoadShaderPair(ShadowShader(), "tuk/shader/smap_shadow.vso", "tuk/shader/smap_shadow.pso");
    LoadShaderPair(SceneShader(), "tuk/shader/smap_scene.vso", "tuk/shader/smap_scene.pso");
    return true;
}

void Render::Init() {
    if (Running()) {
        return;
    }
    if (!device && !InitDevice()) {
        return;
    }
    PrepareDrawSteps();
    PrepareShaders();
    static RenderThreadGuard guard;

    stopping = false;
    hostHoldsDone = false;
    handedOver = false;
    startEvent.Reset(false);
    doneEvent.Reset(true);
    Start();
}

void Render::Run() {
    // doneEvent starts signalled: that is the "just started" signal. Signalling it here as
    // well could hand the host a second, spare signal (when the host has already taken the
    // first), and its next Sync would then not wait for the frame being drawn.
    startEvent.Wait();
    if (stopping) {
        return;
    }
    device->Attach();
    for (;;) {
        DrawFrame();
        doneEvent.Set();
        startEvent.Wait();
        if (stopping) {
            break;
        }
    }
    device->Detach();
}

void Render::Sync(bool final) {
    if (Running() && !hostHoldsDone) {
        doneEvent.Wait();
        hostHoldsDone = true;
    }
    if (final) {
        return;
    }
    Commit();
    hostSide = 1 - hostSide;
    if (Running()) {
        if (!handedOver) {
            device->Detach();
            handedOver = true;
        }
        hostHoldsDone = false;
        startEvent.Set();
    }
}

void Render::Commit() {
    const int h = hostSide;
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        for (DrawProc* entry : lists[h][pass]) {
            entry->Commit();
        }
    }
    for (int pass = 0; pass < PASS_COUNT; ++pass) {
        lists[1 - h][pass].clear();
    }
}

void Render::Stop() {
    if (!Running()) {
        return;
    }
    if (!hostHoldsDone) {
        doneEvent.Wait();
    }
    stopping = true;
    startEvent.Set();
    Join();
    stopping = false;
    hostHoldsDone = false;
    if (handedOver) {
        device->Attach();
        handedOver = false;
    }
    startEvent.Reset(false);
    doneEvent.Reset(true);
}

void Render::ClearLists() {
    for (auto& half : lists) {
        for (auto& list : half) {
            list.clear();
        }
    }
}

void Render::Release() {
    Stop();
    ClearLists();
    hostSide = 0;
    currentMaterial = nullptr;
    currentTexture = nullptr;
    currentShader = nullptr;
    view = nullptr;
    projection = nullptr;
    camera = nullptr;
    savedTarget = nullptr;
    savedDepth = nullptr;
    shadowMap.reset();
    staticShadow.reset();
    staticShadowVersions.clear();
    device.reset();
    api.reset();
}

std::vector<DrawProc*>& Render::HostList(int pass) {
    return lists[hostSide][pass];
}

std::vector<DrawProc*>& Render::RenderList(int pass) {
    return lists[1 - hostSide][pass];
}

}  // namespace tuk

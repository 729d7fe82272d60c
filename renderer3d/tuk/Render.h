// tuk::Render: the device's owner and the render thread. The host thread builds a frame's
// pass lists and hands them over with Sync; the render thread draws the frame handed over
// before (DrawFrame), one frame behind. Two auto-reset events are the only meeting point:
// between Sync's wait and its signal the render thread is blocked, so the hand-over may
// touch both halves of every double-buffered value.
//
// Not a scene manager: what is drawn comes from Scene::BuildFrame.
#pragma once

#include "tuk/DrawProc.h"
#include "tuk/Event.h"
#include "tuk/Singleton.h"
#include "tuk/Thread.h"
#include "tuk/device/Device.h"
#include "tuk/device/Maths.h"

#include <atomic>
#include <memory>
#include <vector>

namespace tuk {

class Camera;
class Shader;
class Texture;
struct Material;

constexpr int PASS_COUNT = 4;
constexpr uint32_t SHADOW_MAP_SIZE = 512;
constexpr uint32_t SHADOW_STAGE = 1;   // the sampler stage the scene phase reads the map from

class Render : public Thread, public Singleton<Render> {
public:
    // Ends the render thread, then releases everything (Release).
    ~Render() override;

    // The render thread's body: wait for a frame, draw it, report it done, until stopped.
    void Run() override;

    // Window::Create: InitDevice, then start the render thread.
    void Init();
    // Init without the thread: the interface and device for the window, the shadow map and
    // the shadow shaders. False (after the one message) when the interface is missing, or
    // when there is no device. Tests that draw frames on their own thread call it.
    bool InitDevice();
    // The hand-over. Host thread: Scene::BuildFrame (false), Shutdown and window
    // destruction (true: only wait until the frame being drawn is done).
    void Sync(bool final);
    // Sync, while the render thread waits: commit the host-half lists, empty the others.
    void Commit();
    // Render thread (or the host when no render thread runs): the four passes of the
    // render-half lists.
    void DrawFrame();
    // Host thread: ends the render thread and waits for it. Later hand-overs draw nothing
    // and never wait. Shutdown, window destruction and unloading call it.
    void Stop();
    // Stop, then drop the lists, the shadow map, the device and the interface. The
    // destructor; tests between cases.
    void Release();

    // Host thread, with no render thread running: forget every pass list (their entries
    // are about to be destroyed).
    void ClearLists();

    // Pass 1 around the shadow phase: draw into the shadow map, then back to the screen.
    void BeginShadow();
    void EndShadow();

    // Render thread, for everything that draws. The transforms of `world` under the
    // matrices in force (the camera's or the light's); false without them or a device.
    bool Transforms(const Matrix& world, Matrix* worldView, Matrix* worldViewProjection) const;
    // The transforms into vertex registers c0 (world x view x projection) and c4 (world x view).
    void SetTransforms(const Matrix& worldView, const Matrix& worldViewProjection);
    // The material's render states, colour and texture, unless it is the one in force.
    void UseMaterial(Material* material);
    // The shader a mesh draws with in this pass (pass 1 has its own two), unless in force.
    void UseShader(Shader* meshShader, const PassInfo& pass);

    // Which half of every double-buffered value the host thread writes (DoubleBuffer.h);
    // the render thread reads the other. 0 until the first hand-over and after Release.
    int HostHalf() const { return hostSide; }

    device::Device* Device() const { return device.get(); }
    std::vector<DrawProc*>& HostList(int pass);
    std::vector<DrawProc*>& RenderList(int pass);
    device::Texture* ShadowMap() const { return shadowMap.get(); }
    // The shadow map's depth surface, drawn into in the shadow phase.
    device::Surface* ShadowDepth() const { return shadowMap ? shadowMap->SurfaceLevel(0) : nullptr; }

    // Render thread: the camera being drawn from; its matrices become the ones in force.
    void UseCamera(Camera* camera, const Matrix* view, const Matrix* projection);
    Camera* CurrentCamera() const { return camera; }
    // Render thread: other matrices in force (the light's), the camera staying.
    void UseMatrices(const Matrix* view, const Matrix* projection);
    // Render thread, at a frame's start: no material, texture or shader is in force.
    void ForgetDrawState();

private:
    friend class Singleton<Render>;
    Render();

    void DrawList(int pass, int phase);
    // The shadow phase's casters: the static ones drawn only when they changed, kept in
    // staticShadow and copied into the map every frame; the others drawn each frame.
    void DrawShadowCasters();
    bool StaticShadowHolds(const std::vector<DrawProc*>& casters) const;

    // The state of the frame being drawn; render thread only.
    Material* currentMaterial = nullptr;
    Texture* currentTexture = nullptr;
    Shader* currentShader = nullptr;
    const Matrix* view = nullptr;
    const Matrix* projection = nullptr;
    PassInfo passInfo;
    Camera* camera = nullptr;

    std::unique_ptr<device::Interface> api;
    std::unique_ptr<device::Device> device;
    Event startEvent{false};
    Event doneEvent{true};
    std::vector<DrawProc*> lists[2][PASS_COUNT];
    std::unique_ptr<device::Texture> shadowMap;
    // The static casters' depth alone, and their versions in list order (empty: none kept).
    std::unique_ptr<device::Texture> staticShadow;
    std::vector<uint64_t> staticShadowVersions;
    device::Surface* savedTarget = nullptr;
    device::Surface* savedDepth = nullptr;

    // Flipped by Sync only, while the render thread waits: that wait orders it with the
    // render thread's reads.
    int hostSide = 0;

    // Host thread's knowledge of the hand-over.
    bool hostHoldsDone = false;     // the host took doneEvent and has not started a frame since
    bool handedOver = false;        // the device is with the render thread
    std::atomic<bool> stopping{false};
};

}  // namespace tuk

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

    device::Device* Device() const { return device.get(); }
    std::vector<DrawProc*>& HostList(int pass);
    std::vector<DrawProc*>& RenderList(int pass);
    device::Texture* ShadowMap() const { return shadowMap.get(); }
    device::Surface* ShadowDepth() const { return shadowDepth.get(); }

    // The state of the frame being drawn; render thread only.
    Material* currentMaterial = nullptr;
    Texture* currentTexture = nullptr;
    Shader* currentShader = nullptr;
    const Matrix* view = nullptr;
    const Matrix* projection = nullptr;
    Vector4 scratch{0, 0, 0, 0};
    PassInfo passInfo;
    Camera* camera = nullptr;

private:
    friend class Singleton<Render>;
    Render();

    void DrawList(int pass, int phase);

    std::unique_ptr<device::Interface> api;
    std::unique_ptr<device::Device> device;
    Event startEvent{false};
    Event doneEvent{true};
    std::vector<DrawProc*> lists[2][PASS_COUNT];
    std::unique_ptr<device::Texture> shadowMap;
    std::unique_ptr<device::Surface> shadowDepth;
    device::Surface* savedTarget = nullptr;
    device::Surface* savedDepth = nullptr;

    // Host thread's knowledge of the hand-over.
    bool hostHoldsDone = false;     // the host took doneEvent and has not started a frame since
    bool handedOver = false;        // the device is with the render thread
    std::atomic<bool> stopping{false};
};

}  // namespace tuk

// Two threads: the hand-over between the host and the render thread, the window that
// starts and ends the render thread. Run under ThreadSanitizer in CI (label tsan): a torn
// or unsynchronised read of a double-buffered value is reported there.
#include "EngineTest.h"

#include "tuk/Builders.h"
#include "tuk/Camera.h"
#include "tuk/Event.h"
#include "tuk/Material.h"
#include "tuk/Model.h"
#include "tuk/Shader.h"
#include "tuk/Vertex.h"

#include <atomic>
#include <thread>

namespace tuk {
namespace {

using testing::EngineTest;

TEST(Event, IsAutoReset) {
    Event event(true);
    event.Wait();   // the initial signal
    event.Set();
    event.Set();    // still one signal
    event.Wait();
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        event.Wait();
        woke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke);
    event.Set();
    waiter.join();
    EXPECT_TRUE(woke);
}

class Counter : public Thread {
public:
    void Run() override { ++runs; }
    std::atomic<int> runs{0};
};

TEST(ThreadTest, StartRunsOnceAndJoinWaitsForIt) {
    Counter counter;
    EXPECT_FALSE(counter.Join());
    ASSERT_TRUE(counter.Start());
    EXPECT_NE(counter.Id(), 0u);
    ASSERT_TRUE(counter.Join());
    EXPECT_EQ(counter.runs, 1);
    EXPECT_FALSE(counter.Running());
    EXPECT_EQ(counter.Id(), 0u);
    ASSERT_TRUE(counter.Start());       // a joined thread may be started again
    counter.Join();
    EXPECT_EQ(counter.runs, 2);
}

// A drawable with one double-buffered pair; its draw notes what the render thread saw.
class Probe : public DrawProc {
public:
    void Set(int k) {
        a[HalfOf(HOST_SIDE)] = k;
        b[HalfOf(HOST_SIDE)] = k;
    }
    void Commit() override {
        a[HalfOf(RENDER_SIDE)] = a[HalfOf(HOST_SIDE)];
        b[HalfOf(RENDER_SIDE)] = b[HalfOf(HOST_SIDE)];
    }
    void Draw(const PassInfo*) override { seen.push_back({a[HalfOf(RENDER_SIDE)], b[HalfOf(RENDER_SIDE)]}); }

    int a[2] = {0, 0};
    int b[2] = {0, 0};
    std::vector<std::pair<int, int>> seen;   // render thread only, read after Stop
};

class HandOver : public EngineTest {};

TEST_F(HandOver, EveryFrameIsDrawnOnceWhole) {
    ASSERT_TRUE(MakeWindow());
    ASSERT_TRUE(Render::Instance().Running());
    Probe probe;
    Scene::Instance().overlays.push_back(&probe);
    const int frames = 200;
    for (int k = 1; k <= frames; ++k) {
        probe.Set(k);   // the render thread is drawing frame k - 1 meanwhile
        Scene::Instance().BuildFrame();
    }
    Render::Instance().Stop();
    EXPECT_FALSE(Render::Instance().Running());

    ASSERT_EQ(probe.seen.size(), size_t(frames));
    for (int k = 1; k <= frames; ++k) {
        EXPECT_EQ(probe.seen[k - 1], std::make_pair(k, k)) << "frame " << k;
    }
    EXPECT_EQ(Journal().Count("Present"), size_t(frames));
    EXPECT_EQ(Journal().Count("Attach"), 2u);   // render thread, then the host after it
    EXPECT_TRUE(Journal().misuse.empty()) << Journal().misuse.front();

    // Without a render thread a hand-over neither waits nor draws.
    Scene::Instance().BuildFrame();
    Render::Instance().Sync(true);
    EXPECT_EQ(Journal().Count("Present"), size_t(frames));
}

TEST_F(HandOver, ModelsAndMaterialsReachTheRenderThreadAsCommitted) {
    ASSERT_TRUE(MakeWindow());
    Shader shader;
    shader.GetVertexFormat().Create(VertexElements());
    Camera camera;   // identity view: phase 1's c4-c7 is the world matrix itself
    Material material;
    Model model;
    BuildBox(&model, 1, &material, 0xFFFFFFFF, 1, 1, &shader);
    model.SetShadowed(true);
    Scene& scene = Scene::Instance();
    scene.cameras.push_back(&camera);
    scene.models.push_back(&model);

    const int frames = 150;
    for (int k = 1; k <= frames; ++k) {
        const float f = float(k);
        model.SetPosition(f / 1000, 0, 5);   // seen by the camera and the light
        model.SetScale(1 + f / 1000);
        model.SetVisible(k % 3 != 0);
        material.diffuse = {f / 1000, 0, 0, 1};
        scene.BuildFrame();
    }
    Render::Instance().Stop();

    // Walk the journal frame by frame (Present ends one).
    const device::VertexBuffer* vb = model.Group(0)->MeshAt(0)->VertexBuffer(0);
    int frame = 1;
    int drawsInFrame = 0;
    size_t nextDraw = 0;
    const auto& journal = Journal();
    for (size_t i = 0; i < journal.calls.size(); ++i) {
        if (journal.calls[i].op == "Present") {
            EXPECT_EQ(drawsInFrame, frame % 3 != 0 ? 2 : 0) << "frame " << frame;
            ++frame;
            drawsInFrame = 0;
            continue;
        }
        if (journal.calls[i].op != "DrawIndexedPrimitive") {
            continue;
        }
        const device::RecordedDraw& draw = journal.draws[nextDraw++];
        if (draw.stream != vb || drawsInFrame++ == 0) {
            continue;   // phase 0 is drawn from the light
        }
        const float f = float(frame);
        EXPECT_FLOAT_EQ(draw.vertexConstants[4][0], 1 + f / 1000) << "frame " << frame;
        EXPECT_FLOAT_EQ(draw.vertexConstants[7][0], f / 1000) << "frame " << frame;
        EXPECT_FLOAT_EQ(draw.pixelConstants[20][0], f / 1000) << "frame " << frame;
    }
    EXPECT_EQ(frame, frames + 1);
    EXPECT_TRUE(journal.misuse.empty()) << journal.misuse.front();
}

TEST_F(HandOver, FinalSyncWaitsForTheFrameAndStopEndsTheThread) {
    ASSERT_TRUE(MakeWindow());
    Probe probe;
    Scene::Instance().overlays.push_back(&probe);
    probe.Set(1);
    Scene::Instance().BuildFrame();
    Render::Instance().Sync(true);
    // The render thread has finished frame 1 and waits: its notes may be read.
    EXPECT_EQ(probe.seen.size(), 1u);
    Render::Instance().Sync(true);   // no second wait on a thread that will not answer
    Render::Instance().Stop();
    Render::Instance().Stop();
    EXPECT_FALSE(Render::Instance().Running());
    EXPECT_EQ(probe.seen.size(), 1u);
}

class WindowTest : public EngineTest {
protected:
    Camera camera;   // outlives the render thread, which TearDown ends
};

TEST_F(WindowTest, CreateMakesTheDeviceAndStartsTheRenderThread) {
    ASSERT_TRUE(MakeWindow());
    device::RecordingPlatform& platform = Platform();
    EXPECT_EQ(platform.windowTitle, "test");
    EXPECT_EQ(platform.windowX, 100);
    EXPECT_EQ(platform.windowWidth, 800u);
    EXPECT_EQ(platform.log,
              (std::vector<std::string>{"RegisterWindowClass", "CreateWindow", "CreateInterface",
                                        "CreateDevice",
                                        "SetWindowData", "AcquireDrawingContext",
                                        "ShowWindow"}));
    ASSERT_NE(platform.device, nullptr);
    EXPECT_EQ(platform.device->parameters.backBufferFormat, device::FORMAT_X8R8G8B8);
    EXPECT_EQ(platform.device->parameters.depthStencilFormat, device::FORMAT_D16);
    EXPECT_EQ(platform.device->parameters.presentInterval, 1u);
    EXPECT_TRUE(Render::Instance().Running());
    // The shadow map, and the copy that keeps the static casters' depth.
    EXPECT_EQ(Journal().Count("CreateRenderTargetTexture"), 2u);
    for (const auto& call : Journal().calls) {
        if (call.op == "CreateRenderTargetTexture") {
            EXPECT_EQ(call.values, (std::vector<double>{512, 512, device::FORMAT_D24X8}));
        }
    }
    // A second window is refused: the class is taken.
    WindowParams again = params;
    EXPECT_FALSE(Window::Instance().Create(&again));
}

TEST_F(WindowTest, QuitMessageEndsPumpingWithoutDrawing) {
    ASSERT_TRUE(MakeWindow());
    EXPECT_EQ(Window::Instance().Pump(), 1);
    Render::Instance().Sync(true);
    EXPECT_EQ(Journal().Count("Present"), 1u);
    device::Message quit;
    quit.type = device::MSG_QUIT;
    Platform().PostMessage(quit);
    EXPECT_EQ(Window::Instance().Pump(), 0);
    EXPECT_EQ(Window::Instance().Handle(), nullptr);
    EXPECT_EQ(Platform().CurrentWindow(), nullptr);
    EXPECT_FALSE(Render::Instance().Running());
    EXPECT_EQ(Journal().Count("Present"), 1u);
}

TEST_F(WindowTest, ClosedByTheUserTheRenderThreadEndsAndFramesNeverWait) {
    ASSERT_TRUE(MakeWindow());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Window::Instance().Pump(), 1);
    }
    device::Message close;
    close.type = device::MSG_CLOSE;
    Platform().PostMessage(close);
    EXPECT_EQ(Window::Instance().Pump(), 1);   // the close is handled, the window destroyed
    EXPECT_FALSE(Render::Instance().Running());
    EXPECT_EQ(Window::Instance().Pump(), 0);   // then the quit message
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Window::Instance().Pump(), 1);   // later frames return at once
    }
    Render::Instance().Sync(true);
    EXPECT_EQ(Journal().Count("Present"), 3u);
    EXPECT_TRUE(Journal().misuse.empty()) << Journal().misuse.front();
}

TEST_F(WindowTest, SizeAndSystemMessages) {
    Scene::Instance().cameras.push_back(&camera);
    ASSERT_TRUE(MakeWindow());
    device::Message size;
    size.type = device::MSG_SIZE;
    size.width = 400;
    size.height = 0;
    Platform().PostMessage(size);
    Window::Instance().Pump();
    EXPECT_FLOAT_EQ(camera.aspect, 400);
    EXPECT_EQ(params.width, 400);
    EXPECT_EQ(params.height, 1);

    Platform().log.clear();
    for (int32_t code : {device::SYSCMD_SCREENSAVE, device::SYSCMD_MONITORPOWER}) {
        device::Message command;
        command.type = device::MSG_SYSCOMMAND;
        command.code = code;
        Platform().PostMessage(command);
        Window::Instance().Pump();
    }
    EXPECT_TRUE(Platform().log.empty());   // swallowed, not passed on
    device::Message other;
    other.type = device::MSG_SYSCOMMAND;
    other.code = device::SYSCMD_OTHER;
    Platform().PostMessage(other);
    Window::Instance().Pump();
    EXPECT_EQ(Platform().log, std::vector<std::string>{"DefaultProcedure"});
}

TEST_F(WindowTest, WithoutTheGraphicsInterfaceOneMessageAndNothingDrawn) {
    Platform().failInterface = true;
    EXPECT_TRUE(MakeWindow());   // the window itself is made
    ASSERT_EQ(Platform().messageBoxes.size(), 1u);
    EXPECT_EQ(Platform().messageBoxes[0].caption, "TUK Library");
    EXPECT_EQ(Platform().messageBoxes[0].text, "Can't initialize recording interface.");
    EXPECT_EQ(Platform().device, nullptr);
    EXPECT_EQ(Render::Instance().Device(), nullptr);
    EXPECT_FALSE(Render::Instance().Running());
    EXPECT_EQ(Window::Instance().Pump(), 1);
    EXPECT_EQ(Window::Instance().Pump(), 1);
    EXPECT_TRUE(Journal().calls.empty());
}

TEST_F(WindowTest, FailedStepsUndoWhatWasMade) {
    Platform().failRegisterClass = true;
    EXPECT_FALSE(MakeWindow());
    EXPECT_EQ(Platform().log, std::vector<std::string>{"RegisterWindowClass"});

    testing::ResetEngine();
    Platform().failCreateWindow = true;
    EXPECT_FALSE(MakeWindow());
    EXPECT_EQ(Platform().log.back(), "UnregisterWindowClass");
    EXPECT_EQ(Render::Instance().Device(), nullptr);

    testing::ResetEngine();
    Platform().failDrawingContext = true;
    EXPECT_FALSE(MakeWindow());
    EXPECT_FALSE(Render::Instance().Running());   // the window's destruction ended it
    EXPECT_EQ(Platform().CurrentWindow(), nullptr);
    EXPECT_EQ(Platform().log.back(), "UnregisterWindowClass");
}

}  // namespace
}  // namespace tuk

// Test support for the engine on the recording device: a clean engine for every case, and
// small readers of what the device recorded.
#pragma once

#include "tuk/DoubleBuffer.h"
#include "tuk/Render.h"
#include "tuk/Scene.h"
#include "tuk/Window.h"
#include "tuk/device/recording/RecordingPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tuk::testing {

// Ends the render thread, drops the device (the halves start again at 0), the window, the
// registry and the recording.
inline void ResetEngine() {
    Render::Instance().Release();
    Window::Instance().Destroy();
    Scene& scene = Scene::Instance();
    scene.cameras.clear();
    scene.models.clear();
    scene.overlays.clear();
    scene.batches.clear();
    device::RecordingPlatform::Instance().Reset();
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEngine(); }
    void TearDown() override { ResetEngine(); }

    device::RecordingPlatform& Platform() { return device::RecordingPlatform::Instance(); }
    device::Journal& Journal() { return *Platform().journal; }
    device::RecordingDevice& Device() { return *Platform().device; }

    // A device with no window and no render thread: frames are drawn by the test itself.
    void MakeDevice() { ASSERT_TRUE(Render::Instance().InitDevice()); }

    // The window of the plug-in, which makes the device and starts the render thread.
    bool MakeWindow() {
        params = {.x = 100, .y = 100, .width = 800, .height = 600, .title = "test",
                  .fullScreen = 0, .colourBits = 32, .depthBits = 16, .vsync = 1};
        return Window::Instance().Create(&params);
    }

    // The ops recorded since `from`, keeping only those in `keep` (all when empty).
    std::vector<std::string> OpsSince(size_t from, const std::vector<std::string>& keep = {}) {
        std::vector<std::string> ops;
        const auto& calls = Journal().calls;
        for (size_t i = from; i < calls.size(); ++i) {
            if (keep.empty() || std::find(keep.begin(), keep.end(), calls[i].op) != keep.end()) {
                ops.push_back(calls[i].op);
            }
        }
        return ops;
    }

    WindowParams params{};
};

}  // namespace tuk::testing

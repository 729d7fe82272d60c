// The Lumivane plug-in on the recording device, loaded like the host loads it: it runs
// headless, never hangs, and leaves no thread behind when it is unloaded, with or without
// RENDER_STOP.
#include "tools/DLL.h"

#include <Exchange.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

size_t ThreadCount() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                std::filesystem::directory_iterator()));
}

bool StillLoaded() {
    void* handle = dlopen(LUMIVANE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

class Plugin : public ::testing::Test {
protected:
    void SetUp() override {
        // A sanitizer may start a helper thread of its own with the first thread made.
        std::thread([] {}).join();
        baseline = ThreadCount();
        library = std::make_unique<VK::Tools::CDLL>();
        ASSERT_TRUE(library->Load(LUMIVANE_PATH));
        render = reinterpret_cast<RenderFunction>(library->GetSymbol("render"));
        ASSERT_NE(render, nullptr);
    }

    int Send(int command) {
        SExchange exchange{};
        exchange.command = command;
        if (command == RENDER_FRAME) {
            exchange.width = 4;
            exchange.height = 3;
            exchange.cells = cells.data();
        }
        return render(&exchange);
    }

    void Unload() { library.reset(); }

    size_t baseline = 0;
    std::unique_ptr<VK::Tools::CDLL> library;
    RenderFunction render = nullptr;
    std::vector<int32_t> cells = {CELL_WALL, 0, CELL_BLUE, 0,  0, CELL_RED | CELL_SHOT, 0, 0,
                                  0, CELL_DEAD, 0, CELL_GRENADE};
};

TEST_F(Plugin, StopEndsTheRenderThreadAndUnloadingIsClean) {
    Send(RENDER_START);
    EXPECT_EQ(ThreadCount(), baseline + 1);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Send(RENDER_FRAME), 1);
        Send(RENDER_TEXT);
    }
    Send(RENDER_STOP);
    EXPECT_EQ(ThreadCount(), baseline);
    Unload();
    EXPECT_FALSE(StillLoaded());
}

TEST_F(Plugin, UnloadedWithoutStopItLeavesNoThread) {
    Send(RENDER_START);
    for (int i = 0; i < 5; ++i) {
        Send(RENDER_FRAME);
    }
    EXPECT_EQ(ThreadCount(), baseline + 1);
    Unload();
    EXPECT_FALSE(StillLoaded());
    EXPECT_EQ(ThreadCount(), baseline);
}

TEST_F(Plugin, StartedButNeverDrawn) {
    Send(RENDER_START);
    Unload();
    EXPECT_FALSE(StillLoaded());
    EXPECT_EQ(ThreadCount(), baseline);
}

TEST_F(Plugin, StopWithoutStartAsAfterAFailedSetup) {
    Send(RENDER_STOP);
    Unload();
    EXPECT_FALSE(StillLoaded());
    EXPECT_EQ(ThreadCount(), baseline);
}

TEST_F(Plugin, LoadedTwiceEachCopyKeepsItsOwnThread) {
    VK::Tools::CDLL second;
    ASSERT_TRUE(second.Load(LUMIVANE_PATH));
    auto otherRender = reinterpret_cast<RenderFunction>(second.GetSymbol("render"));
    ASSERT_NE(otherRender, nullptr);
    ASSERT_NE(otherRender, render);
    Send(RENDER_START);
    SExchange start{};
    otherRender(&start);
    EXPECT_EQ(ThreadCount(), baseline + 2);
    Unload();
    EXPECT_EQ(ThreadCount(), baseline + 1);
}

}  // namespace

// The Lumivane plug-in on the recording device, loaded like the host loads it: it runs
// headless, never hangs, and leaves no thread behind when it is unloaded, with or without
// RENDER_STOP.
#include "LoadedLumivane.h"

namespace {

class Plugin : public LoadedLumivane {
protected:
    void SetUp() override {
        LoadedLumivane::SetUp();
        baseline = ThreadCount();
    }

    size_t baseline = 0;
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

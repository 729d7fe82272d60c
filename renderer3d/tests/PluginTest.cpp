// The Lumivane plug-in loaded and unloaded like the host does it, on each device it is
// built for: the recording device (no GPU, no display) and, in a build for OpenGL, the
// shipped plug-in in a window of a virtual X server (run in the arena directory, for the
// shaders). It never hangs and leaves no thread behind when it is unloaded, with or
// without RENDER_STOP. Without a display the OpenGL plug-in says so once and draws nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CoutCapture.h"
#include "Exchange.h"
#include "LoadedPlugin.h"

namespace {

using VK::TestSupport::IsMapped;
using VK::TestSupport::LoadedPlugin;
using VK::TestSupport::StderrCapture;

struct SLibrary {
    const char* name;
    const char* path;
    // Whether the render thread is the only thread it starts; Mesa's rasteriser starts
    // threads of its own with the window.
    bool onlyTheRenderThread;
};

void PrintTo(const SLibrary& library, std::ostream* out) { *out << library.path; }

std::string LibraryName(const testing::TestParamInfo<SLibrary>& info) { return info.param.name; }

size_t ThreadCount() {
    return size_t(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// The count once it is `expected`, or after two seconds: a joined thread may still be
// listed for a moment while the kernel finishes its exit.
size_t ThreadCountReaching(size_t expected) {
    size_t count = ThreadCount();
    for (int wait = 0; wait < 200 && count != expected; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = ThreadCount();
    }
    return count;
}

class LumivanePlugin : public testing::TestWithParam<SLibrary> {
protected:
    void SetUp() override {
        // A sanitizer may start a helper thread of its own with the first thread made.
        std::thread([] {}).join();
        Load();
        before = ThreadCount();
    }

    void Load() {
        plugin = std::make_unique<LoadedPlugin>(GetParam().path);
        ASSERT_TRUE(plugin->Loaded());
        render = plugin->Render();
        ASSERT_NE(render, nullptr);
    }

    // One call with a cleared record; frames carry a 4 x 3 map with every kind of cell.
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

    // Unloads as the host does at the end; the library must be gone from the process.
    void Unload() {
        plugin->Unload();
        render = nullptr;
        EXPECT_FALSE(IsMapped(GetParam().path));
    }

    // The threads once it has started: its render thread at least.
    void ExpectStartedThreads() {
        if (GetParam().onlyTheRenderThread) {
            EXPECT_EQ(ThreadCountReaching(before + 1), before + 1);
        } else {
            EXPECT_GT(ThreadCount(), before);
        }
    }

    std::unique_ptr<LoadedPlugin> plugin;
    RenderFunction render = nullptr;
    size_t before = 0;
    // One row of the map a line.
    // clang-format off
    std::vector<int32_t> cells = {
        CELL_WALL, 0,                    CELL_BLUE, 0,
        0,         CELL_RED | CELL_SHOT, 0,         0,
        0,         CELL_DEAD,            0,         CELL_GRENADE,
    };
    // clang-format on
};

TEST_P(LumivanePlugin, AMatchStartsDrawsStopsAndUnloadsQuietly) {
    StderrCapture errors;
    Send(RENDER_START);
    ExpectStartedThreads();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Send(RENDER_FRAME), 1);
        Send(RENDER_TEXT);
    }
    // The render thread is joined at the stop; the rasteriser's threads go with the window.
    const size_t drawing = ThreadCount();
    Send(RENDER_STOP);
    EXPECT_EQ(ThreadCountReaching(drawing - 1), drawing - 1);
    Unload();
    EXPECT_EQ(ThreadCountReaching(before), before);
    EXPECT_EQ(errors.Text(), "");
}

TEST_P(LumivanePlugin, UnloadedWithoutStopItLeavesNoThread) {
    Send(RENDER_START);
    for (int i = 0; i < 5; ++i) {
        Send(RENDER_FRAME);
    }
    ExpectStartedThreads();
    Unload();
    EXPECT_EQ(ThreadCountReaching(before), before);
}

TEST_P(LumivanePlugin, StartedButNeverDrawn) {
    Send(RENDER_START);
    Unload();
    EXPECT_EQ(ThreadCountReaching(before), before);
}

TEST_P(LumivanePlugin, StopWithoutStartAsAfterAFailedSetup) {
    Send(RENDER_STOP);
    Unload();
    EXPECT_EQ(ThreadCountReaching(before), before);
}

TEST_P(LumivanePlugin, LoadedAgainAfterUnloadingItDrawsAgain) {
    Send(RENDER_START);
    Send(RENDER_FRAME);
    Send(RENDER_STOP);
    Unload();
    Load();
    Send(RENDER_START);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Send(RENDER_FRAME), 1);
    }
    Send(RENDER_STOP);
    Unload();
    EXPECT_EQ(ThreadCountReaching(before), before);
}

INSTANTIATE_TEST_SUITE_P(Recording, LumivanePlugin,
                         testing::Values(SLibrary{"Recording", LUMIVANE_RECORDING_PATH, true}), LibraryName);

// Two copies side by side, as two renderer files would be: each has its own render thread.
using LumivaneTwoCopies = LumivanePlugin;

TEST_P(LumivaneTwoCopies, EachCopyKeepsItsOwnThread) {
    LoadedPlugin second(GetParam().path);
    ASSERT_TRUE(second.Loaded());
    const RenderFunction otherRender = second.Render();
    ASSERT_NE(otherRender, nullptr);
    ASSERT_NE(otherRender, render);
    Send(RENDER_START);
    SExchange start{};
    otherRender(&start);
    EXPECT_EQ(ThreadCountReaching(before + 2), before + 2);
    plugin->Unload();
    EXPECT_EQ(ThreadCountReaching(before + 1), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Recording, LumivaneTwoCopies,
                         testing::Values(SLibrary{"Recording", LUMIVANE_RECORDING_PATH, true}), LibraryName);

#ifdef LUMIVANE_GL_PATH
INSTANTIATE_TEST_SUITE_P(OpenGl, LumivanePlugin, testing::Values(SLibrary{"OpenGl", LUMIVANE_GL_PATH, false}),
                         LibraryName);

// No X server to talk to: one message on standard error, and the match goes on.
using LumivaneWithoutDisplay = LumivanePlugin;

TEST_P(LumivaneWithoutDisplay, OneMessageAndNothingDrawn) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    StderrCapture errors;
    Send(RENDER_START);
    EXPECT_EQ(ThreadCountReaching(before), before);  // no render thread
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Send(RENDER_FRAME), 1);
    }
    Send(RENDER_STOP);
    Unload();
    EXPECT_EQ(errors.Text(), "TUK Library: Can't initialize OpenGL 3.3 interface.\n");
}

INSTANTIATE_TEST_SUITE_P(OpenGl, LumivaneWithoutDisplay, testing::Values(SLibrary{"OpenGl", LUMIVANE_GL_PATH, false}),
                         LibraryName);
#endif

}  // namespace

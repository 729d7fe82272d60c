// The shipped Lumivane plug-in (OpenGL device), loaded and unloaded like the host does it,
// with a display (a virtual X server) and without one. Runs in the arena directory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoadedLumivane.h"

namespace {

// Standard error of this process, kept in a file while it lives.
class ErrorCapture {
public:
    ErrorCapture() {
        std::fflush(stderr);
        saved = dup(2);
        file = std::tmpfile();
        dup2(fileno(file), 2);
    }
    ~ErrorCapture() {
        Restore();
        std::fclose(file);
    }
    std::string Text() {
        Restore();
        std::rewind(file);
        std::string text;
        for (int c; (c = std::fgetc(file)) != EOF;) {
            text += char(c);
        }
        return text;
    }

private:
    void Restore() {
        if (saved >= 0) {
            std::fflush(stderr);
            dup2(saved, 2);
            close(saved);
            saved = -1;
        }
    }
    int saved = -1;
    std::FILE* file = nullptr;
};

class GlPlugin : public LoadedLumivane {
protected:
    void Unload() {
        LoadedLumivane::Unload();
        EXPECT_FALSE(StillLoaded());
    }
};

TEST_F(GlPlugin, AMatchStartsDrawsStopsAndUnloadsQuietly) {
    ErrorCapture errors;
    const size_t before = ThreadCount();
    Send(RENDER_START);
    EXPECT_GT(ThreadCount(), before);   // the render thread, and the rasteriser's own
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Send(RENDER_FRAME), 1);
        Send(RENDER_TEXT);
    }
    // The render thread is joined at the stop; the rasteriser's threads go with the window.
    const size_t drawing = ThreadCount();
    Send(RENDER_STOP);
    EXPECT_EQ(ThreadCount(), drawing - 1);
    Unload();
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_EQ(errors.Text(), "");
}

TEST_F(GlPlugin, UnloadedWithoutStopItLeavesNoThread) {
    const size_t before = ThreadCount();
    Send(RENDER_START);
    for (int i = 0; i < 5; ++i) {
        Send(RENDER_FRAME);
    }
    Unload();
    EXPECT_EQ(ThreadCount(), before);
}

TEST_F(GlPlugin, StartedButNeverDrawn) {
    Send(RENDER_START);
    Unload();
}

TEST_F(GlPlugin, StopWithoutStartAsAfterAFailedSetup) {
    Send(RENDER_STOP);
    Unload();
}

TEST_F(GlPlugin, LoadedAgainAfterUnloadingItDrawsAgain) {
    Send(RENDER_START);
    Send(RENDER_FRAME);
    Send(RENDER_STOP);
    Unload();
    SetUp();
    Send(RENDER_START);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Send(RENDER_FRAME), 1);
    }
    Send(RENDER_STOP);
    Unload();
}

// No X server to talk to: one message on standard error, and the match goes on.
TEST_F(GlPlugin, NoDisplayOneMessageAndNothingDrawn) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ErrorCapture errors;
    const size_t before = ThreadCount();
    Send(RENDER_START);
    EXPECT_EQ(ThreadCount(), before);   // no render thread
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Send(RENDER_FRAME), 1);
    }
    Send(RENDER_STOP);
    Unload();
    EXPECT_EQ(errors.Text(), "TUK Library: Can't initialize OpenGL 3.3 interface.\n");
}

}  // namespace

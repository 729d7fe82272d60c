// The state shared by one window's OpenGL context and everything made in it: the device
// and every buffer, texture, shader and font. Resources outlive their device and window
// (the engine releases them last, at unload); they ask Current() before they call GL, so
// nothing touches a context that is gone or that another thread holds.
//
// Not a GL wrapper: it only answers whether GL may be called, and carries the sizes the
// window system reports to the thread that draws.
#pragma once

#include <atomic>
#include <cstdint>

struct GLFWwindow;

namespace tuk::device {

class GlDevice;

struct GlContext {
    GLFWwindow* window = nullptr;
    // False once the window, and its context with it, is destroyed.
    std::atomic<bool> alive{true};
    // The drawable size in pixels; written by the window system's thread, read by the
    // drawing thread.
    std::atomic<int32_t> framebufferWidth{0};
    std::atomic<int32_t> framebufferHeight{0};
    // The device while it exists; fonts draw through it.
    std::atomic<GlDevice*> device{nullptr};

    // Whether the calling thread may call GL for this context now.
    bool Current() const;
};

}  // namespace tuk::device

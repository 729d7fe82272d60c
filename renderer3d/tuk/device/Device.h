// The graphics layer under the engine `tuk`: the window system, the graphics interface and
// its device, and the device's resources. The engine names no graphics API and no window
// system; it reaches them only through these classes.
//
// This is an interface, not an implementation. One implementation is built into a program,
// chosen by the build (VARNOK_3D_DEVICE): `recording` keeps what was called and draws
// nothing; `gl` draws with OpenGL. Each provides ThePlatform().
//
// Threads: the device belongs to one thread at a time. It starts on the thread that created
// it; Detach gives it up and Attach takes it on the calling thread. Resources may be
// released after their device or platform is gone; they then release nothing.
#pragma once

#include "Types.h"

#include <cstdint>
#include <memory>

namespace tuk::device {

class Surface {
public:
    virtual ~Surface() = default;
};

class Texture {
public:
    virtual ~Texture() = default;
    // Level `level` of the texture as a render-target surface; owned by the texture.
    virtual Surface* SurfaceLevel(uint32_t level) = 0;
};

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    // The whole buffer for writing, or null when it cannot be locked. Host thread, while
    // loading.
    virtual void* Lock() = 0;
    virtual bool Unlock() = 0;
    virtual uint32_t Length() const = 0;
};

class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
    // The whole buffer of 32-bit indices for writing, or null. Host thread, while loading.
    virtual void* Lock() = 0;
    virtual bool Unlock() = 0;
    virtual uint32_t Length() const = 0;
};

class VertexDeclaration {
public:
    virtual ~VertexDeclaration() = default;
};

class VertexShader {
public:
    virtual ~VertexShader() = default;
};

class PixelShader {
public:
    virtual ~PixelShader() = default;
};

class Font {
public:
    virtual ~Font() = default;
    // Draws text (length -1: up to its NUL) clipped to rect, in colour A8R8G8B8. Render thread.
    virtual void DrawText(const char* text, int32_t length, const Rect& rect, uint32_t format,
                          uint32_t colour) = 0;
};

class Device {
public:
    virtual ~Device() = default;

    // Resources: created on the host thread while loading; null on failure.
    virtual std::unique_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length) = 0;
    virtual std::unique_ptr<IndexBuffer> CreateIndexBuffer(uint32_t length) = 0;
    // A texture of one level usable as render target 0; of a depth format (D24X8, D16) it
    // is a depth texture whose level is a depth surface (the shadow map).
    virtual std::unique_ptr<Texture> CreateRenderTargetTexture(uint32_t width, uint32_t height,
                                                               Format format) = 0;
    virtual std::unique_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                               Format format) = 0;
    // Level 0 of `from` into `to`, two render target textures of one size and format. False,
    // and nothing copied, when they differ or the device cannot copy.
    virtual bool CopyTexture(Texture* from, Texture* to) = 0;
    // A texture with a full mip chain from the bytes of an image file (TGA, PNG, JPEG...).
    virtual std::unique_ptr<Texture> CreateTextureFromImage(const void* bytes, uint32_t size,
                                                            ImageInfo* info) = 0;
    virtual std::unique_ptr<VertexDeclaration> CreateVertexDeclaration(
        const VertexElement* elements) = 0;
    // Shaders from the bytes of a shader file, as the device's own format.
    virtual std::unique_ptr<VertexShader> CreateVertexShader(const void* bytes, uint32_t size) = 0;
    virtual std::unique_ptr<PixelShader> CreatePixelShader(const void* bytes, uint32_t size) = 0;
    virtual std::unique_ptr<Font> CreateFont(int32_t height, uint32_t width, uint32_t weight,
                                             uint32_t mipLevels, bool italic,
                                             const char* face) = 0;

    // Frame operations: render thread once frames run (host thread only while loading).
    virtual void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void Present() = 0;
    virtual void SetRenderState(RenderState state, uint32_t value) = 0;
    virtual void SetSamplerState(uint32_t stage, SamplerState state, uint32_t value) = 0;
    virtual void SetTexture(uint32_t stage, Texture* texture) = 0;
    virtual void SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                                 uint32_t stride) = 0;
    virtual void SetIndices(IndexBuffer* buffer) = 0;
    virtual void DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                               uint32_t primitiveCount) = 0;
    virtual void DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                      uint32_t vertexCount, uint32_t startIndex,
                                      uint32_t primitiveCount) = 0;
    // One draw of several ranges of the index buffer in force (indices are absolute).
    virtual void DrawIndexedRanges(PrimitiveType type, const IndexRange* ranges,
                                   uint32_t count) = 0;
    // The draws issued between the last two presents; any thread.
    virtual uint32_t DrawCallsLastFrame() const = 0;
    // count registers of four floats each, from register start.
    virtual void SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) = 0;
    virtual void SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count) = 0;
    virtual void SetVertexDeclaration(VertexDeclaration* declaration) = 0;
    virtual void SetVertexShader(VertexShader* shader) = 0;
    virtual void SetPixelShader(PixelShader* shader) = 0;
    // The surfaces in force; owned by the device or by the texture they came from.
    // Render target 0 may be null: depth only, into a depth surface of its own.
    virtual Surface* GetRenderTarget(uint32_t index) = 0;
    virtual void SetRenderTarget(uint32_t index, Surface* surface) = 0;
    virtual Surface* GetDepthStencilSurface() = 0;
    virtual void SetDepthStencilSurface(Surface* surface) = 0;

    // The hand-over between threads: the owning thread calls Detach, the next owner Attach.
    virtual void Detach() = 0;
    virtual void Attach() = 0;
};

// The graphics API's entry object; it makes the one device.
class Interface {
public:
    virtual ~Interface() = default;
    // The device drawing into window, or null.
    virtual std::unique_ptr<Device> CreateDevice(WindowHandle window,
                                                 const PresentParameters& parameters) = 0;
};

// The window system and the way to the graphics API. Host thread only.
class Platform {
public:
    virtual ~Platform() = default;

    // The engine's window class; false when it cannot be registered (or already is).
    virtual bool RegisterWindowClass(WindowProcedure procedure) = 0;
    virtual bool UnregisterWindowClass() = 0;
    // A window of the registered class, or null.
    virtual WindowHandle CreateWindow(const char* title, int32_t x, int32_t y, uint32_t width,
                                      uint32_t height) = 0;
    // Sends MSG_DESTROY to the window procedure, then destroys the window. False when the
    // window does not exist (any more).
    virtual bool DestroyWindow(WindowHandle window) = 0;
    virtual void SetWindowTitle(WindowHandle window, const char* title) = 0;
    // One pointer of the engine's own kept with the window.
    virtual void SetWindowData(WindowHandle window, void* data) = 0;
    virtual void* GetWindowData(WindowHandle window) = 0;
    // The drawing context of the window; false when there is none.
    virtual bool AcquireDrawingContext(WindowHandle window) = 0;
    virtual void ReleaseDrawingContext(WindowHandle window) = 0;
    // Shows the window normally, brings it to the front with the focus, and repaints it.
    virtual void ShowWindow(WindowHandle window) = 0;
    // Takes at most one message from the queue; false when there was none.
    virtual bool PeekMessage(Message* message) = 0;
    // Hands a message to the procedure of its window.
    virtual void DispatchMessage(const Message& message) = 0;
    // What the window system does with a message the engine leaves to it.
    virtual intptr_t DefaultProcedure(WindowHandle window, const Message& message) = 0;
    virtual void PostQuitMessage(int32_t code) = 0;
    virtual void RestoreDisplayMode() = 0;
    virtual void ShowCursor(bool show) = 0;
    // The one way the engine reports a failure to the user.
    virtual void MessageBox(const char* caption, const char* text) = 0;

    // The graphics API's entry object, or null when the API is not there.
    virtual std::unique_ptr<Interface> CreateInterface() = 0;
    // The API's name as the user knows it, for messages.
    virtual const char* InterfaceName() const = 0;
};

// The platform of the implementation the build selected.
Platform& ThePlatform();

}  // namespace tuk::device

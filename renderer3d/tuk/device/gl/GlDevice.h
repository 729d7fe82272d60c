// The OpenGL 3.3 core device: the device operations of Device.h on one window's context.
//
// How Direct3D's model maps here:
// - render and sampler states are applied as they are set (sampler stage n is texture
//   unit n, with a sampler object of its own); a stage with no texture samples white;
// - constant registers are the uniform arrays `vc` (vertex, 16 x vec4) and `pc` (pixel,
//   32 x vec4), sent to the program in use before a draw when they changed;
// - a vertex and a pixel shader are stages linked into one program per pair, cached; a
//   draw with a shader missing uses a built-in program that passes positions through and
//   colours with vertex colour x stage 0, as a device with no shaders set would;
// - the vertex declaration becomes attribute pointers at the locations of GlTranslate.h,
//   kept in one vertex array object per declaration, buffer, stride and offset;
// - a sampler stage with SAMP_COMPARE set samples its depth texture with the hardware
//   comparison and linear filtering (2 x 2 comparisons blended in one fetch);
// - render target 0 and the depth surface are the window's own or an offscreen
//   framebuffer; the viewport follows the target;
// - Present swaps the window's buffers. With a present interval of 1 the swap waits for the
//   display; where it did not wait (a virtual X server ignores the interval) Present keeps
//   frames one display refresh apart instead, never more.
//
// The device runs on whichever thread holds the context (Attach/Detach). Called from any
// other thread, or once the window is gone, it does nothing and makes nothing.
#pragma once

#include "tuk/device/Device.h"
#include "tuk/device/gl/GlContext.h"

#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tuk::device {

class GlSurface;
class GlFontFace;

constexpr uint32_t GL_VERTEX_REGISTERS = 16;
constexpr uint32_t GL_PIXEL_REGISTERS = 32;
constexpr uint32_t GL_STAGES = 8;
// Texture units past the stages: the text atlas, and where uploads bind what they fill, so
// that neither disturbs what the stages hold.
constexpr uint32_t GL_TEXT_UNIT = GL_STAGES;
constexpr uint32_t GL_UPLOAD_UNIT = GL_STAGES + 1;

// A frame read back from the window: A8R8G8B8 pixels, top row first.
struct GlImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

class GlDevice : public Device {
public:
    // On the thread where the context is current.
    GlDevice(std::shared_ptr<GlContext> context, const PresentParameters& parameters,
             int32_t refreshRate);
    ~GlDevice() override;

    std::unique_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length) override;
    std::unique_ptr<IndexBuffer> CreateIndexBuffer(uint32_t length) override;
    std::unique_ptr<Texture> CreateRenderTargetTexture(uint32_t width, uint32_t height,
                                                       Format format) override;
    std::unique_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                       Format format) override;
    bool CopyTexture(Texture* from, Texture* to) override;
    std::unique_ptr<Texture> CreateTextureFromImage(const void* bytes, uint32_t size,
                                                    ImageInfo* info) override;
    std::unique_ptr<VertexDeclaration> CreateVertexDeclaration(
        const VertexElement* elements) override;
    std::unique_ptr<VertexShader> CreateVertexShader(const void* bytes, uint32_t size) override;
    std::unique_ptr<PixelShader> CreatePixelShader(const void* bytes, uint32_t size) override;
    std::unique_ptr<Font> CreateFont(int32_t height, uint32_t width, uint32_t weight,
                                     uint32_t mipLevels, bool italic, const char* face) override;

    void Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
    void BeginScene() override;
    void EndScene() override;
    void Present() override;
    void SetRenderState(RenderState state, uint32_t value) override;
    void SetSamplerState(uint32_t stage, SamplerState state, uint32_t value) override;
    void SetTexture(uint32_t stage, Texture* texture) override;
    void SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                         uint32_t stride) override;
    void SetIndices(IndexBuffer* buffer) override;
    void DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    void DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                              uint32_t vertexCount, uint32_t startIndex,
                              uint32_t primitiveCount) override;
    void DrawIndexedRanges(PrimitiveType type, const IndexRange* ranges,
                           uint32_t count) override;
    uint32_t DrawCallsLastFrame() const override { return drawCallsLastFrame; }
    void SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) override;
    void SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count) override;
    void SetVertexDeclaration(VertexDeclaration* declaration) override;
    void SetVertexShader(VertexShader* shader) override;
    void SetPixelShader(PixelShader* shader) override;
    Surface* GetRenderTarget(uint32_t index) override;
    void SetRenderTarget(uint32_t index, Surface* surface) override;
    Surface* GetDepthStencilSurface() override;
    void SetDepthStencilSurface(Surface* surface) override;
    void Detach() override;
    void Attach() override;

    // Tests and the snapshot tool: keep a copy of every frame presented from now on.
    void CaptureFrames(bool on);
    // The last frame kept; empty before the first. Read it after the hand-over that follows
    // the frame (or once the render thread has stopped).
    GlImage LastFrame() const;
    // Why the last shader failed to compile or link; empty after a success.
    std::string LastShaderLog() const { return shaderLog; }

    // GlFont: text quads in pixels of the render target, alpha from the font's atlas.
    void DrawTextQuads(const GlFontFace& face, const std::vector<float>& vertices,
                       uint32_t colour, const Rect& clip);

private:
    struct Program {
        GLuint name = 0;
        GLint vertexConstants = -1;
        GLint pixelConstants = -1;
        GLint alphaTest = -1;
        uint64_t vertexVersion = 0;
        uint64_t pixelVersion = 0;
    };

    // The program for draws with a shader missing, the alpha test stage and the text
    // program with its vertex array and sampler.
    void MakeBuiltInPrograms();
    GLuint Compile(GLenum stage, const char* source, GLint length);
    GLuint Link(GLuint vertexStage, GLuint pixelStage, bool alphaTest);
    Program MakeProgram(GLuint vertexStage, GLuint pixelStage, bool alphaTest);
    Program* CurrentProgram();
    void ApplyRenderState(RenderState state);
    void BindVertexInput();
    void ApplyTarget();
    bool PrepareDraw();
    void ReadBackBuffer();
    void PaceFrames(std::chrono::steady_clock::duration swapTime);

    std::shared_ptr<GlContext> context;
    const PresentParameters parameters;

    std::array<uint32_t, RS_COUNT> renderStates{};
    std::array<std::array<uint32_t, SAMP_COUNT>, GL_STAGES> samplerStates{};
    std::array<GLuint, GL_STAGES> samplers{};
    GLuint whiteTexture = 0;
    GLuint vertexArray = 0;   // bound while no draw has set up its input
    GLuint offscreen = 0;   // framebuffer for a texture target

    std::unique_ptr<GlSurface> backBuffer;
    std::unique_ptr<GlSurface> windowDepth;
    GlSurface* target = nullptr;
    GlSurface* depth = nullptr;
    bool targetChanged = true;

    // Vertex input.
    VertexBuffer* stream = nullptr;
    uint32_t streamOffset = 0;
    uint32_t stride = 0;
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    bool inputChanged = true;
    struct VertexArray {
        GLuint name = 0;
        GLuint indices = 0;   // the element buffer bound in it
    };
    // Key: declaration serial, buffer serial, stride, offset.
    std::map<std::tuple<uint64_t, uint64_t, uint32_t, uint32_t>, VertexArray> vertexArrays;
    VertexArray* boundArray = nullptr;
    std::vector<GLsizei> rangeCounts;
    std::vector<const void*> rangeOffsets;

    // Shaders and registers.
    VertexShader* vertexShader = nullptr;
    PixelShader* pixelShader = nullptr;
    GLuint alphaTestStage = 0;
    GLuint noAlphaTestStage = 0;
    // Key: vertex stage serial, pixel stage serial, alpha test on.
    std::map<std::tuple<uint64_t, uint64_t, bool>, Program> programs;
    Program fallback;
    GLuint programInUse = 0;
    std::array<float, GL_VERTEX_REGISTERS * 4> vertexConstants{};
    std::array<float, GL_PIXEL_REGISTERS * 4> pixelConstants{};
    uint64_t vertexVersion = 1;
    uint64_t pixelVersion = 1;
    std::string shaderLog;

    // Text.
    GLuint textProgram = 0;
    GLint textViewport = -1;
    GLint textColour = -1;
    GLuint textArray = 0;
    GLuint textBuffer = 0;
    GLuint textSampler = 0;

    // Draw calls, counted per frame.
    uint32_t drawCalls = 0;
    std::atomic<uint32_t> drawCallsLastFrame{0};

    // Present.
    std::chrono::steady_clock::duration framePeriod;
    std::chrono::steady_clock::time_point lastPresent;
    bool capture = false;
    mutable std::mutex captureLock;
    GlImage lastFrame;
};

}  // namespace tuk::device

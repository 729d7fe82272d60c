// The recording device: a graphics device with no GPU behind it. It keeps every call with
// its arguments, the state the calls leave (render states, constant registers, textures,
// shaders, targets) and, for each draw, a snapshot of that state; tests read them.
//
// It also reports misuse a real device would punish or hide: a call from a thread that does
// not hold the device, a draw outside a scene, a register outside the emulated ranges
// (vertex c0..c15, pixel c0..c31), a lock of a locked buffer.
//
// It draws nothing and reads no pixels. Not thread-safe by itself: like a real device it
// relies on the engine's hand-over between threads.
#pragma once

#include "tuk/device/Device.h"

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tuk::device {

constexpr uint32_t RECORDED_VERTEX_REGISTERS = 16;
constexpr uint32_t RECORDED_PIXEL_REGISTERS = 32;
constexpr uint32_t RECORDED_STAGES = 8;

using Register = std::array<float, 4>;

struct RecordedCall {
    std::string op;                     // the operation's name, e.g. "SetRenderState"
    std::vector<double> values;         // its numeric arguments in order
    std::vector<const void*> objects;   // the resources it was given, in order
    std::string text;                   // a text argument (font face, drawn text)

    std::string ToString() const;
};

// The state in force when a draw was issued.
struct RecordedDraw {
    size_t call = 0;                    // index of the draw in the call list
    bool indexed = false;
    PrimitiveType type = PRIMITIVE_TRIANGLE_LIST;
    uint32_t primitiveCount = 0;
    uint32_t vertexCount = 0;           // indexed draws
    const VertexBuffer* stream = nullptr;
    uint32_t stride = 0;
    const IndexBuffer* indices = nullptr;
    const VertexDeclaration* declaration = nullptr;
    const VertexShader* vertexShader = nullptr;
    const PixelShader* pixelShader = nullptr;
    std::array<const Texture*, RECORDED_STAGES> textures{};
    const Surface* renderTarget = nullptr;
    const Surface* depthStencil = nullptr;
    std::array<uint32_t, RS_COUNT> renderStates{};
    std::array<Register, RECORDED_VERTEX_REGISTERS> vertexConstants{};
    std::array<Register, RECORDED_PIXEL_REGISTERS> pixelConstants{};
};

// What a recording device and its resources write to; outlives both.
struct Journal {
    std::vector<RecordedCall> calls;
    std::vector<RecordedDraw> draws;
    std::vector<std::string> misuse;
    std::thread::id owner;              // the thread that holds the device; none when detached

    void Record(RecordedCall call);
    void CheckThread(const char* op);

    // Helpers for tests.
    size_t Count(const std::string& op) const;
    std::vector<std::string> Ops() const;
    void Clear();
};

class RecordingVertexBuffer : public VertexBuffer {
public:
    RecordingVertexBuffer(std::shared_ptr<Journal> journal, uint32_t length);
    void* Lock() override;
    bool Unlock() override;
    uint32_t Length() const override;
    const std::vector<unsigned char>& Bytes() const { return bytes; }

private:
    std::shared_ptr<Journal> journal;
    std::vector<unsigned char> bytes;
    bool locked = false;
};

class RecordingIndexBuffer : public IndexBuffer {
public:
    RecordingIndexBuffer(std::shared_ptr<Journal> journal, uint32_t length);
    void* Lock() override;
    bool Unlock() override;
    uint32_t Length() const override;
    const std::vector<unsigned char>& Bytes() const { return bytes; }
    std::vector<int32_t> Indices() const;

private:
    std::shared_ptr<Journal> journal;
    std::vector<unsigned char> bytes;
    bool locked = false;
};

class RecordingSurface : public Surface {
public:
    RecordingSurface(uint32_t width, uint32_t height, Format format)
        : width(width), height(height), format(format) {}
    const uint32_t width;
    const uint32_t height;
    const Format format;
};

class RecordingTexture : public Texture {
public:
    RecordingTexture(uint32_t width, uint32_t height, Format format, bool renderTarget);
    Surface* SurfaceLevel(uint32_t level) override;
    const uint32_t width;
    const uint32_t height;
    const Format format;
    const bool renderTarget;

private:
    RecordingSurface level0;
};

class RecordingFont : public Font {
public:
    RecordingFont(std::shared_ptr<Journal> journal, int32_t height, uint32_t weight, bool italic,
                  std::string face);
    void DrawText(const char* text, int32_t length, const Rect& rect, uint32_t format,
                  uint32_t colour) override;
    const int32_t height;
    const uint32_t weight;
    const bool italic;
    const std::string face;

private:
    std::shared_ptr<Journal> journal;
};

class RecordingDevice : public Device {
public:
    RecordingDevice(std::shared_ptr<Journal> journal, const PresentParameters& parameters);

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

    // The state in force now.
    const PresentParameters parameters;
    std::array<uint32_t, RS_COUNT> renderStates{};
    std::array<std::array<uint32_t, SAMP_COUNT>, RECORDED_STAGES> samplerStates{};
    std::array<const Texture*, RECORDED_STAGES> textures{};
    std::array<Register, RECORDED_VERTEX_REGISTERS> vertexConstants{};
    std::array<Register, RECORDED_PIXEL_REGISTERS> pixelConstants{};
    const VertexBuffer* stream = nullptr;
    uint32_t stride = 0;
    const IndexBuffer* indices = nullptr;
    const VertexDeclaration* declaration = nullptr;
    const VertexShader* vertexShader = nullptr;
    const PixelShader* pixelShader = nullptr;
    Surface* renderTarget;
    Surface* depthStencil;
    bool inScene = false;
    bool copies = true;                 // false: CopyTexture fails, as on a device without it
    uint32_t drawCalls = 0;             // since the last Present
    uint32_t drawCallsLastFrame = 0;

    RecordingSurface backBuffer;
    RecordingSurface depthBuffer;

private:
    void Record(const char* op, std::vector<double> values = {},
                std::vector<const void*> objects = {}, std::string text = {});
    void RecordDraw(bool indexed, PrimitiveType type, uint32_t vertexCount, uint32_t count);

    std::shared_ptr<Journal> journal;
};

}  // namespace tuk::device

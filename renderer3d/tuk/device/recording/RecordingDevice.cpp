#include "tuk/device/recording/RecordingDevice.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include <stb_image.h>

namespace tuk::device {

std::string RecordedCall::ToString() const {
    std::ostringstream out;
    out << op;
    for (double v : values) {
        out << ' ' << v;
    }
    for (const void* o : objects) {
        out << ' ' << (o ? "obj" : "null");
    }
    if (!text.empty()) {
        out << " \"" << text << '"';
    }
    return out.str();
}

void Journal::Record(RecordedCall call) {
    calls.push_back(std::move(call));
}

void Journal::CheckThread(const char* op) {
    if (std::this_thread::get_id() != owner) {
        misuse.push_back(std::string(op) + " from a thread that does not hold the device");
    }
}

size_t Journal::Count(const std::string& op) const {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const RecordedCall& c) { return c.op == op; });
}

std::vector<std::string> Journal::Ops() const {
    std::vector<std::string> ops;
    ops.reserve(calls.size());
    for (const RecordedCall& c : calls) {
        ops.push_back(c.op);
    }
    return ops;
}

void Journal::Clear() {
    calls.clear();
    draws.clear();
    misuse.clear();
}

// Buffers ----------------------------------------------------------------------------------

RecordingVertexBuffer::RecordingVertexBuffer(std::shared_ptr<Journal> journal, uint32_t length)
    : journal(std::move(journal)), bytes(length) {}

void* RecordingVertexBuffer::Lock() {
    journal->CheckThread("VertexBuffer::Lock");
    journal->Record({"LockVertexBuffer", {double(bytes.size())}, {this}, {}});
    if (locked) {
        journal->misuse.push_back("vertex buffer locked twice");
        return nullptr;
    }
    locked = true;
    return bytes.data();
}

bool RecordingVertexBuffer::Unlock() {
    journal->CheckThread("VertexBuffer::Unlock");
    journal->Record({"UnlockVertexBuffer", {}, {this}, {}});
    if (!locked) {
        journal->misuse.push_back("vertex buffer unlocked while not locked");
        return false;
    }
    locked = false;
    return true;
}

uint32_t RecordingVertexBuffer::Length() const { return uint32_t(bytes.size()); }

RecordingIndexBuffer::RecordingIndexBuffer(std::shared_ptr<Journal> journal, uint32_t length)
    : journal(std::move(journal)), bytes(length) {}

void* RecordingIndexBuffer::Lock() {
    journal->CheckThread("IndexBuffer::Lock");
    journal->Record({"LockIndexBuffer", {double(bytes.size())}, {this}, {}});
    if (locked) {
        journal->misuse.push_back("index buffer locked twice");
        return nullptr;
    }
    locked = true;
    return bytes.data();
}

bool RecordingIndexBuffer::Unlock() {
    journal->CheckThread("IndexBuffer::Unlock");
    journal->Record({"UnlockIndexBuffer", {}, {this}, {}});
    if (!locked) {
        journal->misuse.push_back("index buffer unlocked while not locked");
        return false;
    }
    locked = false;
    return true;
}

uint32_t RecordingIndexBuffer::Length() const { return uint32_t(bytes.size()); }

std::vector<int32_t> RecordingIndexBuffer::Indices() const {
    std::vector<int32_t> indices(bytes.size() / 4);
    std::memcpy(indices.data(), bytes.data(), indices.size() * 4);
    return indices;
}

// Textures and fonts -----------------------------------------------------------------------

RecordingTexture::RecordingTexture(uint32_t width, uint32_t height, Format format,
                                   bool renderTarget)
    : width(width), height(height), format(format), renderTarget(renderTarget),
      level0(width, height, format) {}

Surface* RecordingTexture::SurfaceLevel(uint32_t level) {
    return level == 0 ? &level0 : nullptr;
}

RecordingFont::RecordingFont(std::shared_ptr<Journal> journal, int32_t height, uint32_t weight,
                             bool italic, std::string face)
    : height(height), weight(weight), italic(italic), face(std::move(face)),
      journal(std::move(journal)) {}

void RecordingFont::DrawText(const char* text, int32_t length, const Rect& rect,
                             uint32_t format, uint32_t colour) {
    journal->CheckThread("Font::DrawText");
    std::string s = text ? (length < 0 ? std::string(text) : std::string(text, size_t(length)))
                         : std::string();
    journal->Record({"DrawText",
                     {double(rect.left), double(rect.top), double(rect.right),
                      double(rect.bottom), double(format), double(colour)},
                     {this},
                     s});
}

// Device -----------------------------------------------------------------------------------

namespace {

class RecordingDeclaration : public VertexDeclaration {
public:
    explicit RecordingDeclaration(const VertexElement* elements) {
        for (; elements->stream != 0xFF; ++elements) {
            this->elements.push_back(*elements);
        }
    }
    std::vector<VertexElement> elements;
};

class RecordingVertexShader : public VertexShader {
public:
    RecordingVertexShader(const void* bytes, uint32_t size)
        : code(static_cast<const unsigned char*>(bytes),
               static_cast<const unsigned char*>(bytes) + size) {}
    std::vector<unsigned char> code;
};

class RecordingPixelShader : public PixelShader {
public:
    RecordingPixelShader(const void* bytes, uint32_t size)
        : code(static_cast<const unsigned char*>(bytes),
               static_cast<const unsigned char*>(bytes) + size) {}
    std::vector<unsigned char> code;
};

}  // namespace

RecordingDevice::RecordingDevice(std::shared_ptr<Journal> journal,
                                 const PresentParameters& parameters)
    : parameters(parameters),
      backBuffer(parameters.backBufferWidth, parameters.backBufferHeight,
                 parameters.backBufferFormat),
      depthBuffer(parameters.backBufferWidth, parameters.backBufferHeight,
                  parameters.depthStencilFormat),
      journal(std::move(journal)) {
    renderTarget = &backBuffer;
    depthStencil = &depthBuffer;
    this->journal->owner = std::this_thread::get_id();
}

void RecordingDevice::Record(const char* op, std::vector<double> values,
                             std::vector<const void*> objects, std::string text) {
    journal->CheckThread(op);
    journal->Record({op, std::move(values), std::move(objects), std::move(text)});
}

std::unique_ptr<VertexBuffer> RecordingDevice::CreateVertexBuffer(uint32_t length) {
    Record("CreateVertexBuffer", {double(length)});
    if (length == 0) {
        return nullptr;
    }
    return std::make_unique<RecordingVertexBuffer>(journal, length);
}

std::unique_ptr<IndexBuffer> RecordingDevice::CreateIndexBuffer(uint32_t length) {
    Record("CreateIndexBuffer", {double(length)});
    if (length == 0) {
        return nullptr;
    }
    return std::make_unique<RecordingIndexBuffer>(journal, length);
}

std::unique_ptr<Texture> RecordingDevice::CreateRenderTargetTexture(uint32_t width,
                                                                    uint32_t height,
                                                                    Format format) {
    Record("CreateRenderTargetTexture", {double(width), double(height), double(format)});
    return std::make_unique<RecordingTexture>(width, height, format, true);
}

bool RecordingDevice::CopyTexture(Texture* from, Texture* to) {
    Record("CopyTexture", {}, {from, to});
    const auto* a = static_cast<RecordingTexture*>(from);
    const auto* b = static_cast<RecordingTexture*>(to);
    return copies && a && b && a != b && a->renderTarget && b->renderTarget &&
           a->width == b->width && a->height == b->height && a->format == b->format;
}

std::unique_ptr<Surface> RecordingDevice::CreateDepthStencilSurface(uint32_t width,
                                                                    uint32_t height,
                                                                    Format format) {
    Record("CreateDepthStencilSurface", {double(width), double(height), double(format)});
    return std::make_unique<RecordingSurface>(width, height, format);
}

std::unique_ptr<Texture> RecordingDevice::CreateTextureFromImage(const void* bytes,
                                                                 uint32_t size,
                                                                 ImageInfo* info) {
    Record("CreateTextureFromImage", {double(size)});
    // Like a real device, only bytes of an image file make a texture.
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!bytes || size == 0 || size > uint32_t(INT32_MAX) ||
        !stbi_info_from_memory(static_cast<const stbi_uc*>(bytes), int(size), &width, &height,
                               &channels)) {
        return nullptr;
    }
    if (info) {
        *info = ImageInfo{};
        info->width = uint32_t(width);
        info->height = uint32_t(height);
        info->depth = 1;
        uint32_t levels = 1;
        for (int side = std::max(width, height); side > 1; side /= 2) {
            ++levels;
        }
        info->mipLevels = levels;
        info->format = FORMAT_A8R8G8B8;
    }
    return std::make_unique<RecordingTexture>(uint32_t(width), uint32_t(height),
                                              FORMAT_A8R8G8B8, false);
}

std::unique_ptr<VertexDeclaration> RecordingDevice::CreateVertexDeclaration(
    const VertexElement* elements) {
    Record("CreateVertexDeclaration");
    if (!elements) {
        return nullptr;
    }
    return std::make_unique<RecordingDeclaration>(elements);
}

std::unique_ptr<VertexShader> RecordingDevice::CreateVertexShader(const void* bytes,
                                                                  uint32_t size) {
    Record("CreateVertexShader", {double(size)});
    if (!bytes || size == 0) {
        return nullptr;
    }
    return std::make_unique<RecordingVertexShader>(bytes, size);
}

std::unique_ptr<PixelShader> RecordingDevice::CreatePixelShader(const void* bytes,
                                                                uint32_t size) {
    Record("CreatePixelShader", {double(size)});
    if (!bytes || size == 0) {
        return nullptr;
    }
    return std::make_unique<RecordingPixelShader>(bytes, size);
}

std::unique_ptr<Font> RecordingDevice::CreateFont(int32_t height, uint32_t width,
                                                  uint32_t weight, uint32_t mipLevels,
                                                  bool italic, const char* face) {
    Record("CreateFont",
           {double(height), double(width), double(weight), double(mipLevels), double(italic)},
           {}, face ? face : "");
    return std::make_unique<RecordingFont>(journal, height, weight, italic, face ? face : "");
}

void RecordingDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    Record("Clear", {double(flags), double(colour), double(z), double(stencil)},
           {renderTarget, depthStencil});
}

void RecordingDevice::BeginScene() {
    Record("BeginScene");
    if (inScene) {
        journal->misuse.push_back("BeginScene inside a scene");
    }
    inScene = true;
}

void RecordingDevice::EndScene() {
    Record("EndScene");
    if (!inScene) {
        journal->misuse.push_back("EndScene outside a scene");
    }
    inScene = false;
}

void RecordingDevice::Present() {
    Record("Present");
    drawCallsLastFrame = drawCalls;
    drawCalls = 0;
}

void RecordingDevice::SetRenderState(RenderState state, uint32_t value) {
    Record("SetRenderState", {double(state), double(value)});
    if (state < RS_COUNT) {
        renderStates[state] = value;
    } else {
        journal->misuse.push_back("unknown render state");
    }
}

void RecordingDevice::SetSamplerState(uint32_t stage, SamplerState state, uint32_t value) {
    Record("SetSamplerState", {double(stage), double(state), double(value)});
    if (stage < RECORDED_STAGES && state < SAMP_COUNT) {
        samplerStates[stage][state] = value;
    } else {
        journal->misuse.push_back("sampler state out of range");
    }
}

void RecordingDevice::SetTexture(uint32_t stage, Texture* texture) {
    Record("SetTexture", {double(stage)}, {texture});
    if (stage < RECORDED_STAGES) {
        textures[stage] = texture;
    } else {
        journal->misuse.push_back("texture stage out of range");
    }
}

void RecordingDevice::SetStreamSource(uint32_t streamNumber, VertexBuffer* buffer,
                                      uint32_t offset, uint32_t strideBytes) {
    Record("SetStreamSource", {double(streamNumber), double(offset), double(strideBytes)},
           {buffer});
    if (streamNumber != 0) {
        journal->misuse.push_back("only stream 0 exists");
        return;
    }
    stream = buffer;
    stride = strideBytes;
}

void RecordingDevice::SetIndices(IndexBuffer* buffer) {
    Record("SetIndices", {}, {buffer});
    indices = buffer;
}

void RecordingDevice::RecordDraw(bool indexed, PrimitiveType type, uint32_t vertexCount,
                                 uint32_t count) {
    if (!inScene) {
        journal->misuse.push_back("draw outside a scene");
    }
    ++drawCalls;
    RecordedDraw d;
    d.call = journal->calls.size() - 1;
    d.indexed = indexed;
    d.type = type;
    d.primitiveCount = count;
    d.vertexCount = vertexCount;
    d.stream = stream;
    d.stride = stride;
    d.indices = indices;
    d.declaration = declaration;
    d.vertexShader = vertexShader;
    d.pixelShader = pixelShader;
    d.textures = textures;
    d.renderTarget = renderTarget;
    d.depthStencil = depthStencil;
    d.renderStates = renderStates;
    d.vertexConstants = vertexConstants;
    d.pixelConstants = pixelConstants;
    journal->draws.push_back(d);
}

void RecordingDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                                    uint32_t primitiveCount) {
    Record("DrawPrimitive", {double(type), double(startVertex), double(primitiveCount)});
    RecordDraw(false, type, 0, primitiveCount);
}

void RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex,
                                           uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t startIndex, uint32_t primitiveCount) {
    Record("DrawIndexedPrimitive",
           {double(type), double(baseVertex), double(minIndex), double(vertexCount),
            double(startIndex), double(primitiveCount)});
    if (!indices) {
        journal->misuse.push_back("indexed draw without indices");
    }
    RecordDraw(true, type, vertexCount, primitiveCount);
}

void RecordingDevice::DrawIndexedRanges(PrimitiveType type, const IndexRange* ranges,
                                        uint32_t count) {
    std::vector<double> values{double(type), double(count)};
    uint32_t primitives = 0;
    for (uint32_t i = 0; ranges && i < count; ++i) {
        values.push_back(ranges[i].startIndex);
        values.push_back(ranges[i].primitiveCount);
        primitives += ranges[i].primitiveCount;
    }
    Record("DrawIndexedRanges", std::move(values));
    if (!indices) {
        journal->misuse.push_back("indexed draw without indices");
    }
    RecordDraw(true, type, 0, primitives);
}

namespace {

std::vector<double> ConstantValues(uint32_t start, const float* values, uint32_t count) {
    std::vector<double> v{double(start), double(count)};
    for (uint32_t i = 0; values && i < count * 4; ++i) {
        v.push_back(values[i]);
    }
    return v;
}

template <size_t N>
void StoreConstants(std::array<Register, N>& registers, uint32_t start, const float* values,
                    uint32_t count, Journal& journal, const char* what) {
    if (!values || start + count > N) {
        journal.misuse.push_back(std::string(what) + " register out of range");
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) {
            registers[start + i][k] = values[i * 4 + k];
        }
    }
}

}  // namespace

void RecordingDevice::SetVertexShaderConstantF(uint32_t start, const float* values,
                                               uint32_t count) {
    Record("SetVertexShaderConstantF", ConstantValues(start, values, count));
    StoreConstants(vertexConstants, start, values, count, *journal, "vertex");
}

void RecordingDevice::SetPixelShaderConstantF(uint32_t start, const float* values,
                                              uint32_t count) {
    Record("SetPixelShaderConstantF", ConstantValues(start, values, count));
    StoreConstants(pixelConstants, start, values, count, *journal, "pixel");
}

void RecordingDevice::SetVertexDeclaration(VertexDeclaration* d) {
    Record("SetVertexDeclaration", {}, {d});
    declaration = d;
}

void RecordingDevice::SetVertexShader(VertexShader* shader) {
    Record("SetVertexShader", {}, {shader});
    vertexShader = shader;
}

void RecordingDevice::SetPixelShader(PixelShader* shader) {
    Record("SetPixelShader", {}, {shader});
    pixelShader = shader;
}

Surface* RecordingDevice::GetRenderTarget(uint32_t index) {
    Record("GetRenderTarget", {double(index)});
    return index == 0 ? renderTarget : nullptr;
}

void RecordingDevice::SetRenderTarget(uint32_t index, Surface* surface) {
    Record("SetRenderTarget", {double(index)}, {surface});
    // No surface: depth only.
    if (index != 0) {
        journal->misuse.push_back("only render target 0 exists");
        return;
    }
    renderTarget = surface;
}

Surface* RecordingDevice::GetDepthStencilSurface() {
    Record("GetDepthStencilSurface");
    return depthStencil;
}

void RecordingDevice::SetDepthStencilSurface(Surface* surface) {
    Record("SetDepthStencilSurface", {}, {surface});
    depthStencil = surface;
}

void RecordingDevice::Detach() {
    Record("Detach");
    journal->owner = std::thread::id();
}

void RecordingDevice::Attach() {
    if (journal->owner != std::thread::id()) {
        journal->misuse.push_back("Attach while another thread holds the device");
    }
    journal->owner = std::this_thread::get_id();
    Record("Attach");
}

}  // namespace tuk::device

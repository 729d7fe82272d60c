#include "tuk/device/gl/GlDevice.h"

#include "tuk/device/gl/GlFont.h"
#include "tuk/device/gl/GlResources.h"
#include "tuk/device/gl/GlTranslate.h"

#include <GLFW/glfw3.h>
#include <stb_image.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <thread>

namespace tuk::device {

using namespace gl;

namespace {

// Linked into every program: pixel shaders call AlphaTest(alpha) so that the alpha test
// render states hold for them.
const char* const ALPHA_TEST_SOURCE = R"(#version 330 core
uniform vec4 tukAlphaTest;   // on, compare function (1 never ... 8 always), reference 0..1
void AlphaTest(float alpha) {
    if (tukAlphaTest.x == 0.0) {
        return;
    }
    float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    float r = floor(tukAlphaTest.z * 255.0 + 0.5);
    int f = int(tukAlphaTest.y);
    bool pass = f == 2 ? a < r : f == 3 ? a == r : f == 4 ? a <= r : f == 5 ? a > r
              : f == 6 ? a != r : f == 7 ? a >= r : f != 1;
    if (!pass) {
        discard;
    }
}
)";

// A draw with a shader missing: untransformed positions, vertex colour times stage 0.
const char* const FALLBACK_VERTEX_SOURCE = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 2) in vec4 colour;
layout(location = 3) in vec2 uv;
out vec4 vertexColour;
out vec2 texCoord;
void main() {
    gl_Position = vec4(position.xy, position.z * 2.0 - 1.0, 1.0);
    vertexColour = colour;
    texCoord = uv;
}
)";
const char* const FALLBACK_PIXEL_SOURCE = R"(#version 330 core
uniform sampler2D s0;
in vec4 vertexColour;
in vec2 texCoord;
out vec4 result;
void AlphaTest(float alpha);
void main() {
    result = vertexColour * texture(s0, texCoord);
    AlphaTest(result.a);
}
)";

const char* const TEXT_VERTEX_SOURCE = R"(#version 330 core
layout(location = 0) in vec2 position;   // pixels from the target's top left
layout(location = 1) in vec2 uv;
uniform vec2 viewport;
out vec2 texCoord;
void main() {
    gl_Position = vec4(position.x / viewport.x * 2.0 - 1.0, 1.0 - position.y / viewport.y * 2.0,
                       0.0, 1.0);
    texCoord = uv;
}
)";
const char* const TEXT_PIXEL_SOURCE = R"(#version 330 core
uniform sampler2D atlas;
uniform vec4 colour;
in vec2 texCoord;
out vec4 result;
void main() {
    result = vec4(colour.rgb, colour.a * texture(atlas, texCoord).r);
}
)";

// The text atlas sits on the unit after the device's stages, uploads on the one after it:
// neither disturbs what the stages hold.
constexpr GLenum TEXT_UNIT = GL_STAGES;
constexpr GLenum UPLOAD_UNIT = GL_STAGES + 1;

// What an unwritten shadow map holds: farther than anything.
constexpr float FAR_AWAY = 1.0e30f;

void ToFloats(uint32_t colour, float out[4]) {
    out[0] = float((colour >> 16) & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float(colour & 0xFF) / 255.0f;
    out[3] = float(colour >> 24) / 255.0f;
}

// The file format of image bytes, numbered as the image information reports it.
uint32_t FileFormatOf(const unsigned char* bytes, uint32_t size) {
    enum { BMP = 0, JPG = 1, TGA = 2, PNG = 3, HDR = 7 };
    if (size >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
        return PNG;
    }
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return JPG;
    }
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        return BMP;
    }
    if (size >= 2 && bytes[0] == '#' && bytes[1] == '?') {
        return HDR;
    }
    return TGA;
}

constexpr uint32_t RESOURCE_TEXTURE = 3;

}  // namespace

GlDevice::GlDevice(std::shared_ptr<GlContext> context, const PresentParameters& parameters,
                   int32_t refreshRate)
    : context(std::move(context)), parameters(parameters) {
    this->context->device = this;
    // Frames at least nine tenths of a refresh apart: never slower than the display, and
    // no busier where the swap does not wait.
    const int32_t hertz = refreshRate > 0 ? refreshRate : 60;
    framePeriod = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(0.9 / hertz));
    lastPresent = std::chrono::steady_clock::now();
    glfwSwapInterval(parameters.presentInterval ? 1 : 0);

    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenFramebuffers(1, &offscreen);

    const uint32_t white = 0xFFFFFFFF;
    glActiveTexture(GL_TEXTURE0 + UPLOAD_UNIT);
    glGenTextures(1, &whiteTexture);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    glGenSamplers(GL_STAGES, samplers.data());
    for (uint32_t stage = 0; stage < GL_STAGES; ++stage) {
        glBindSampler(stage, samplers[stage]);
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        // A new device samples with point filtering, no mipmaps, and wraps.
        SetSamplerState(stage, SAMP_ADDRESSU, ADDRESS_WRAP);
        SetSamplerState(stage, SAMP_ADDRESSV, ADDRESS_WRAP);
        SetSamplerState(stage, SAMP_MAGFILTER, TEXF_POINT);
        SetSamplerState(stage, SAMP_MINFILTER, TEXF_POINT);
        SetSamplerState(stage, SAMP_MIPFILTER, TEXF_NONE);
    }
    glActiveTexture(GL_TEXTURE0);

    backBuffer = std::make_unique<GlSurface>(GlSurface::Kind::BACK_BUFFER, 0, 0, 0);
    windowDepth = std::make_unique<GlSurface>(GlSurface::Kind::WINDOW_DEPTH, 0, 0, 0);
    target = backBuffer.get();
    depth = windowDepth.get();

    // The render states of a new device.
    renderStates[RS_ZENABLE] = parameters.autoDepthStencil ? 1 : 0;
    renderStates[RS_ZFUNC] = CMP_LESSEQUAL;
    renderStates[RS_ZWRITEENABLE] = 1;
    renderStates[RS_ALPHATESTENABLE] = 0;
    renderStates[RS_ALPHAREF] = 0;
    renderStates[RS_ALPHAFUNC] = CMP_ALWAYS;
    renderStates[RS_ALPHABLENDENABLE] = 0;
    renderStates[RS_BLENDOP] = BLENDOP_ADD;
    renderStates[RS_SRCBLEND] = BLEND_ONE;
    renderStates[RS_DESTBLEND] = BLEND_ZERO;
    renderStates[RS_CLIPPING] = 1;
    renderStates[RS_CULLMODE] = CULL_CCW;
    renderStates[RS_FILLMODE] = FILL_SOLID;
    renderStates[RS_DEPTHBIAS] = 0;
    renderStates[RS_LIGHTING] = 1;
    for (uint32_t state = 0; state < RS_COUNT; ++state) {
        ApplyRenderState(RenderState(state));
    }
    glFrontFace(GL_CCW);

    alphaTestStage = Compile(GL_FRAGMENT_SHADER, ALPHA_TEST_SOURCE, -1);
    const GLuint fallbackVertex = Compile(GL_VERTEX_SHADER, FALLBACK_VERTEX_SOURCE, -1);
    const GLuint fallbackPixel = Compile(GL_FRAGMENT_SHADER, FALLBACK_PIXEL_SOURCE, -1);
    fallback = MakeProgram(fallbackVertex, fallbackPixel);
    glDeleteShader(fallbackVertex);
    glDeleteShader(fallbackPixel);

    const GLuint textVertex = Compile(GL_VERTEX_SHADER, TEXT_VERTEX_SOURCE, -1);
    const GLuint textPixel = Compile(GL_FRAGMENT_SHADER, TEXT_PIXEL_SOURCE, -1);
    textProgram = Link(textVertex, textPixel);
    glDeleteShader(textVertex);
    glDeleteShader(textPixel);
    if (textProgram) {
        textViewport = glGetUniformLocation(textProgram, "viewport");
        textColour = glGetUniformLocation(textProgram, "colour");
        glUseProgram(textProgram);
        glUniform1i(glGetUniformLocation(textProgram, "atlas"), GLint(TEXT_UNIT));
        glUseProgram(0);
    }
    glGenVertexArrays(1, &textArray);
    glGenBuffers(1, &textBuffer);
    glBindVertexArray(textArray);
    glBindBuffer(GL_ARRAY_BUFFER, textBuffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(vertexArray);
    glGenSamplers(1, &textSampler);
    glSamplerParameteri(textSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(textSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(textSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(textSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindSampler(TEXT_UNIT, textSampler);
    shaderLog.clear();
}

GlDevice::~GlDevice() {
    GlDevice* self = this;
    context->device.compare_exchange_strong(self, nullptr);
    if (!context->Current()) {
        return;
    }
    glUseProgram(0);
    for (auto& [key, program] : programs) {
        if (program.name) {
            glDeleteProgram(program.name);
        }
    }
    if (fallback.name) {
        glDeleteProgram(fallback.name);
    }
    if (textProgram) {
        glDeleteProgram(textProgram);
    }
    if (alphaTestStage) {
        glDeleteShader(alphaTestStage);
    }
    glDeleteSamplers(GL_STAGES, samplers.data());
    glDeleteSamplers(1, &textSampler);
    glDeleteTextures(1, &whiteTexture);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteVertexArrays(1, &textArray);
    glDeleteBuffers(1, &textBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &offscreen);
}

// Programs ---------------------------------------------------------------------------------

GLuint GlDevice::Compile(GLenum stage, const char* source, GLint length) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, length < 0 ? nullptr : &length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        shaderLog.clear();
        return shader;
    }
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    shaderLog.assign(size_t(std::max(logLength, 1)), '\0');
    glGetShaderInfoLog(shader, GLsizei(shaderLog.size()), nullptr, shaderLog.data());
    shaderLog.resize(std::strlen(shaderLog.c_str()));
    glDeleteShader(shader);
    return 0;
}

GLuint GlDevice::Link(GLuint vertexStage, GLuint pixelStage) {
    if (!vertexStage || !pixelStage) {
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexStage);
    glAttachShader(program, pixelStage);
    if (alphaTestStage) {
        glAttachShader(program, alphaTestStage);
    }
    glLinkProgram(program);
    glDetachShader(program, vertexStage);
    glDetachShader(program, pixelStage);
    if (alphaTestStage) {
        glDetachShader(program, alphaTestStage);
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) {
        shaderLog.clear();
        return program;
    }
    GLint logLength = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    shaderLog.assign(size_t(std::max(logLength, 1)), '\0');
    glGetProgramInfoLog(program, GLsizei(shaderLog.size()), nullptr, shaderLog.data());
    shaderLog.resize(std::strlen(shaderLog.c_str()));
    glDeleteProgram(program);
    return 0;
}

GlDevice::Program GlDevice::MakeProgram(GLuint vertexStage, GLuint pixelStage) {
    Program program;
    program.name = Link(vertexStage, pixelStage);
    if (!program.name) {
        return program;
    }
    program.vertexConstants = glGetUniformLocation(program.name, "vc");
    program.pixelConstants = glGetUniformLocation(program.name, "pc");
    program.alphaTest = glGetUniformLocation(program.name, "tukAlphaTest");
    glUseProgram(program.name);
    for (uint32_t stage = 0; stage < GL_STAGES; ++stage) {
        const std::string sampler = "s" + std::to_string(stage);
        const GLint location = glGetUniformLocation(program.name, sampler.c_str());
        if (location >= 0) {
            glUniform1i(location, GLint(stage));
        }
    }
    glUseProgram(programInUse);
    return program;
}

GlDevice::Program* GlDevice::CurrentProgram() {
    Program* fallbackProgram = fallback.name ? &fallback : nullptr;
    if (!vertexShader || !pixelShader) {
        return fallbackProgram;
    }
    const GlShaderStage& vs = static_cast<GlVertexShader*>(vertexShader)->stage;
    const GlShaderStage& ps = static_cast<GlPixelShader*>(pixelShader)->stage;
    const auto key = std::make_pair(vs.Serial(), ps.Serial());
    auto found = programs.find(key);
    if (found == programs.end()) {
        // A pair that does not link is remembered as such and drawn like missing shaders.
        found = programs.emplace(key, MakeProgram(vs.Name(), ps.Name())).first;
    }
    return found->second.name ? &found->second : fallbackProgram;
}

// Resources --------------------------------------------------------------------------------

std::unique_ptr<VertexBuffer> GlDevice::CreateVertexBuffer(uint32_t length) {
    if (length == 0 || !context->Current()) {
        return nullptr;
    }
    auto buffer = std::make_unique<GlVertexBuffer>(context, length);
    return buffer->store.Valid() ? std::move(buffer) : nullptr;
}

std::unique_ptr<IndexBuffer> GlDevice::CreateIndexBuffer(uint32_t length) {
    if (length == 0 || !context->Current()) {
        return nullptr;
    }
    auto buffer = std::make_unique<GlIndexBuffer>(context, length);
    return buffer->store.Valid() ? std::move(buffer) : nullptr;
}

std::unique_ptr<Texture> GlDevice::CreateRenderTargetTexture(uint32_t width, uint32_t height,
                                                             Format format) {
    if (!context->Current()) {
        return nullptr;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width == 0 || height == 0 || width > uint32_t(maxSize) || height > uint32_t(maxSize)) {
        return nullptr;
    }
    GLuint texture = 0;
    glActiveTexture(GL_TEXTURE0 + UPLOAD_UNIT);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    switch (format) {
    case FORMAT_R32F: {
        const std::vector<float> far(size_t(width) * height, FAR_AWAY);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, GLsizei(width), GLsizei(height), 0, GL_RED,
                     GL_FLOAT, far.data());
        break;
    }
    case FORMAT_A8R8G8B8:
    case FORMAT_X8R8G8B8:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        break;
    case FORMAT_R5G6B5:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, GLsizei(width), GLsizei(height), 0, GL_RGB,
                     GL_UNSIGNED_SHORT_5_6_5, nullptr);
        break;
    default:
        glDeleteTextures(1, &texture);
        glActiveTexture(GL_TEXTURE0);
        return nullptr;
    }
    // One level: complete whatever mip filter a stage asks for.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    return std::make_unique<GlTexture>(context, texture, width, height);
}

std::unique_ptr<Surface> GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height,
                                                             Format format) {
    if (!context->Current()) {
        return nullptr;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width == 0 || height == 0 || width > uint32_t(maxSize) || height > uint32_t(maxSize) ||
        (format != FORMAT_D16 && format != FORMAT_D24X8)) {
        return nullptr;
    }
    // 24 bits for either format: sixteen cannot tell a box from the floor under it at the
    // distances this engine draws with a near plane of 0.01.
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GLsizei(width),
                          GLsizei(height));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return std::make_unique<GlDepthBuffer>(context, width, height, renderbuffer);
}

std::unique_ptr<Texture> GlDevice::CreateTextureFromImage(const void* bytes, uint32_t size,
                                                          ImageInfo* info) {
    if (!bytes || size == 0 || size > uint32_t(INT_MAX) || !context->Current()) {
        return nullptr;
    }
    const auto* data = static_cast<const stbi_uc*>(bytes);
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &width, &height, &channels, 4);
    if (!pixels) {
        return nullptr;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        stbi_image_free(pixels);
        return nullptr;
    }
    GLuint texture = 0;
    glActiveTexture(GL_TEXTURE0 + UPLOAD_UNIT);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The first row of the image is v = 0, as the engine's texture coordinates expect.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    stbi_image_free(pixels);

    if (info) {
        *info = ImageInfo{};
        info->width = uint32_t(width);
        info->height = uint32_t(height);
        info->depth = 1;
        info->mipLevels = uint32_t(std::bit_width(uint32_t(std::max(width, height))));
        info->format = channels == 4 || channels == 2 ? FORMAT_A8R8G8B8 : FORMAT_X8R8G8B8;
        info->resourceType = RESOURCE_TEXTURE;
        info->fileFormat = FileFormatOf(data, size);
    }
    return std::make_unique<GlTexture>(context, texture, uint32_t(width), uint32_t(height));
}

std::unique_ptr<VertexDeclaration> GlDevice::CreateVertexDeclaration(
    const VertexElement* elements) {
    if (!elements) {
        return nullptr;
    }
    // A list with no end marker is refused rather than read past its end for long.
    constexpr size_t MAX_ELEMENTS = 64;
    std::vector<VertexElement> list;
    for (; elements->stream != 0xFF; ++elements) {
        if (list.size() == MAX_ELEMENTS) {
            return nullptr;
        }
        list.push_back(*elements);
    }
    return std::make_unique<GlDeclaration>(std::move(list));
}

namespace {
// Shader sources larger than this are not shader sources.
constexpr uint32_t MAX_SHADER_BYTES = 1u << 20;
}  // namespace

std::unique_ptr<VertexShader> GlDevice::CreateVertexShader(const void* bytes, uint32_t size) {
    if (!bytes || size == 0 || size > MAX_SHADER_BYTES || !context->Current()) {
        return nullptr;
    }
    const GLuint shader = Compile(GL_VERTEX_SHADER, static_cast<const char*>(bytes), GLint(size));
    return shader ? std::make_unique<GlVertexShader>(context, shader) : nullptr;
}

std::unique_ptr<PixelShader> GlDevice::CreatePixelShader(const void* bytes, uint32_t size) {
    if (!bytes || size == 0 || size > MAX_SHADER_BYTES || !context->Current()) {
        return nullptr;
    }
    const GLuint shader =
        Compile(GL_FRAGMENT_SHADER, static_cast<const char*>(bytes), GLint(size));
    return shader ? std::make_unique<GlPixelShader>(context, shader) : nullptr;
}

std::unique_ptr<Font> GlDevice::CreateFont(int32_t height, uint32_t, uint32_t weight, uint32_t,
                                           bool italic, const char* face) {
    return GlFont::Make(context, height, weight, italic, face ? face : "");
}

// Frame operations -------------------------------------------------------------------------

void GlDevice::ApplyTarget() {
    if (target->kind == GlSurface::Kind::BACK_BUFFER) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, context->framebufferWidth, context->framebufferHeight);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, offscreen);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->name,
                               0);
        // The window's depth cannot serve an offscreen target: then it has none.
        const GLuint renderbuffer =
            depth && depth->kind == GlSurface::Kind::DEPTH_BUFFER ? depth->name : 0;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffer);
        glViewport(0, 0, GLsizei(target->width), GLsizei(target->height));
    }
    targetChanged = false;
}

void GlDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    if (!context->Current()) {
        return;
    }
    // Every frame starts with a clear: the window may have changed size since the last.
    ApplyTarget();
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        float rgba[4];
        ToFloats(colour, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_ZBUFFER) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL) {
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask) {
        glClear(mask);
    }
    // A clear writes depth whatever the z-write state says; the state itself stays.
    ApplyRenderState(RS_ZWRITEENABLE);
}

void GlDevice::BeginScene() {}

void GlDevice::EndScene() {}

void GlDevice::Present() {
    if (!context->Current()) {
        return;
    }
    if (capture) {
        ReadBackBuffer();
    }
    glfwSwapBuffers(context->window);
    PaceFrames();
}

void GlDevice::ReadBackBuffer() {
    const int32_t width = context->framebufferWidth;
    const int32_t height = context->framebufferHeight;
    if (width <= 0 || height <= 0) {
        return;
    }
    std::vector<uint32_t> rows(size_t(width) * size_t(height));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // BGRA bytes read as 8_8_8_8_REV words are A8R8G8B8.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    targetChanged = true;

    GlImage image;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.pixels.resize(rows.size());
    for (int32_t y = 0; y < height; ++y) {
        std::copy_n(rows.begin() + ptrdiff_t(y) * width, width,
                    image.pixels.begin() + ptrdiff_t(height - 1 - y) * width);
    }
    std::lock_guard<std::mutex> hold(captureLock);
    lastFrame = std::move(image);
}

void GlDevice::PaceFrames() {
    if (parameters.presentInterval == 0) {
        return;
    }
    const auto earliest = lastPresent + framePeriod;
    if (std::chrono::steady_clock::now() < earliest) {
        std::this_thread::sleep_until(earliest);
    }
    lastPresent = std::chrono::steady_clock::now();
}

void GlDevice::CaptureFrames(bool on) {
    capture = on;
}

GlImage GlDevice::LastFrame() const {
    std::lock_guard<std::mutex> hold(captureLock);
    return lastFrame;
}

void GlDevice::ApplyRenderState(RenderState state) {
    const uint32_t value = renderStates[state];
    switch (state) {
    case RS_ZENABLE:
        value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        break;
    case RS_ZFUNC:
        glDepthFunc(gl::CompareFunction(value));
        break;
    case RS_ZWRITEENABLE:
        glDepthMask(value ? GL_TRUE : GL_FALSE);
        break;
    case RS_ALPHABLENDENABLE:
        value ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        break;
    case RS_BLENDOP:
        glBlendEquation(GL_FUNC_ADD);
        break;
    case RS_SRCBLEND:
    case RS_DESTBLEND:
        glBlendFunc(gl::BlendFactor(renderStates[RS_SRCBLEND]),
                    gl::BlendFactor(renderStates[RS_DESTBLEND]));
        break;
    case RS_CULLMODE:
        // Clockwise as seen on screen, in both APIs: no picture is flipped on the way.
        if (value == CULL_CW || value == CULL_CCW) {
            glEnable(GL_CULL_FACE);
            glCullFace(value == CULL_CW ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        break;
    case RS_FILLMODE:
        glPolygonMode(GL_FRONT_AND_BACK,
                      value == FILL_POINT ? GL_POINT : value == FILL_WIREFRAME ? GL_LINE : GL_FILL);
        break;
    case RS_DEPTHBIAS: {
        // The bias is a float in the state's bits, in depth units; GL counts steps of the
        // 24-bit depth buffer.
        const float bias = std::bit_cast<float>(value);
        if (bias == 0) {
            glDisable(GL_POLYGON_OFFSET_FILL);
        } else {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(0, bias * float(1 << 24));
        }
        break;
    }
    default:
        // Alpha test: a uniform at each draw. Clipping is always on; lighting is the
        // shaders' business.
        break;
    }
}

void GlDevice::SetRenderState(RenderState state, uint32_t value) {
    if (state >= RS_COUNT) {
        return;
    }
    renderStates[state] = value;
    if (!context->Current()) {
        return;
    }
    ApplyRenderState(state);
}

void GlDevice::SetSamplerState(uint32_t stage, SamplerState state, uint32_t value) {
    if (stage >= GL_STAGES || state >= SAMP_COUNT) {
        return;
    }
    samplerStates[stage][state] = value;
    if (!context->Current()) {
        return;
    }
    const GLuint sampler = samplers[stage];
    switch (state) {
    case SAMP_ADDRESSU:
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(value)));
        break;
    case SAMP_ADDRESSV:
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(value)));
        break;
    case SAMP_MAGFILTER:
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(MagnificationFilter(value)));
        break;
    default:
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                            GLint(MinificationFilter(samplerStates[stage][SAMP_MINFILTER],
                                                     samplerStates[stage][SAMP_MIPFILTER])));
        break;
    }
}

void GlDevice::SetTexture(uint32_t stage, Texture* texture) {
    if (stage >= GL_STAGES || !context->Current()) {
        return;
    }
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D,
                  texture ? static_cast<GlTexture*>(texture)->Name() : whiteTexture);
    glActiveTexture(GL_TEXTURE0);
}

void GlDevice::SetStreamSource(uint32_t streamNumber, VertexBuffer* buffer, uint32_t offset,
                               uint32_t strideBytes) {
    if (streamNumber != 0) {
        return;
    }
    stream = buffer;
    streamOffset = offset;
    stride = strideBytes;
    inputChanged = true;
}

void GlDevice::SetIndices(IndexBuffer* buffer) {
    indices = buffer;
    inputChanged = true;
}

void GlDevice::SetVertexDeclaration(VertexDeclaration* d) {
    declaration = d;
    inputChanged = true;
}

void GlDevice::SetVertexShader(VertexShader* shader) {
    vertexShader = shader;
}

void GlDevice::SetPixelShader(PixelShader* shader) {
    pixelShader = shader;
}

namespace {

void StoreRegisters(float* registers, uint32_t available, uint32_t start, const float* values,
                    uint32_t count) {
    if (!values || start >= available) {
        return;
    }
    count = std::min(count, available - start);
    std::copy_n(values, size_t(count) * 4, registers + size_t(start) * 4);
}

}  // namespace

void GlDevice::SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) {
    StoreRegisters(vertexConstants.data(), GL_VERTEX_REGISTERS, start, values, count);
    ++vertexVersion;
}

void GlDevice::SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count) {
    StoreRegisters(pixelConstants.data(), GL_PIXEL_REGISTERS, start, values, count);
    ++pixelVersion;
}

Surface* GlDevice::GetRenderTarget(uint32_t index) {
    return index == 0 ? target : nullptr;
}

void GlDevice::SetRenderTarget(uint32_t index, Surface* surface) {
    auto* colour = static_cast<GlSurface*>(surface);
    if (index != 0 || !colour ||
        (colour->kind != GlSurface::Kind::BACK_BUFFER &&
         colour->kind != GlSurface::Kind::TEXTURE_LEVEL)) {
        return;
    }
    target = colour;
    targetChanged = true;
}

Surface* GlDevice::GetDepthStencilSurface() {
    return depth;
}

void GlDevice::SetDepthStencilSurface(Surface* surface) {
    auto* surfaceDepth = static_cast<GlSurface*>(surface);
    if (surfaceDepth && surfaceDepth->kind != GlSurface::Kind::WINDOW_DEPTH &&
        surfaceDepth->kind != GlSurface::Kind::DEPTH_BUFFER) {
        return;
    }
    depth = surfaceDepth;
    targetChanged = true;
}

void GlDevice::Detach() {
    if (context->Current()) {
        glfwMakeContextCurrent(nullptr);
    }
}

void GlDevice::Attach() {
    if (context->alive) {
        glfwMakeContextCurrent(context->window);
    }
}

// Draws ------------------------------------------------------------------------------------

bool GlDevice::PrepareDraw() {
    if (!stream || !declaration || stride == 0 || !context->Current()) {
        return false;
    }
    if (targetChanged) {
        ApplyTarget();
    }
    Program* program = CurrentProgram();
    if (!program) {
        return false;
    }
    if (program->name != programInUse) {
        glUseProgram(program->name);
        programInUse = program->name;
    }
    if (program->vertexConstants >= 0 && program->vertexVersion != vertexVersion) {
        glUniform4fv(program->vertexConstants, GL_VERTEX_REGISTERS, vertexConstants.data());
        program->vertexVersion = vertexVersion;
    }
    if (program->pixelConstants >= 0 && program->pixelVersion != pixelVersion) {
        glUniform4fv(program->pixelConstants, GL_PIXEL_REGISTERS, pixelConstants.data());
        program->pixelVersion = pixelVersion;
    }
    if (program->alphaTest >= 0) {
        glUniform4f(program->alphaTest, renderStates[RS_ALPHATESTENABLE] ? 1.0f : 0.0f,
                    float(renderStates[RS_ALPHAFUNC]),
                    float(std::min<uint32_t>(renderStates[RS_ALPHAREF], 255)) / 255.0f, 0.0f);
    }
    if (inputChanged) {
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GlVertexBuffer*>(stream)->store.Name());
        uint32_t wanted = 0;
        for (const VertexElement& e : static_cast<GlDeclaration*>(declaration)->elements) {
            const int location = AttributeLocation(e.usage, e.usageIndex);
            AttributeFormat format;
            if (e.stream != 0 || location < 0 || !AttributeFormatOf(e.type, &format)) {
                continue;
            }
            glVertexAttribPointer(GLuint(location), format.size, format.type, format.normalized,
                                  GLsizei(stride),
                                  reinterpret_cast<const void*>(uintptr_t(streamOffset) +
                                                                e.offset));
            wanted |= 1u << location;
        }
        for (int location = 0; location < ATTRIBUTE_LOCATIONS; ++location) {
            const uint32_t bit = 1u << location;
            if ((wanted & bit) && !(enabledAttributes & bit)) {
                glEnableVertexAttribArray(GLuint(location));
            } else if (!(wanted & bit) && (enabledAttributes & bit)) {
                glDisableVertexAttribArray(GLuint(location));
            }
        }
        enabledAttributes = wanted;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                     indices ? static_cast<GlIndexBuffer*>(indices)->store.Name() : 0);
        inputChanged = false;
    }
    return true;
}

void GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    GLenum mode;
    const uint64_t count = ElementCount(type, primitiveCount);
    if (!PrimitiveMode(type, &mode) || count == 0 || !PrepareDraw()) {
        return;
    }
    // Never read past the end of the buffer.
    const uint64_t available = (stream->Length() - std::min(stream->Length(), streamOffset)) / stride;
    if (uint64_t(startVertex) + count > available) {
        return;
    }
    glDrawArrays(mode, GLint(startVertex), GLsizei(count));
}

void GlDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t,
                                    uint32_t, uint32_t startIndex, uint32_t primitiveCount) {
    GLenum mode;
    const uint64_t count = ElementCount(type, primitiveCount);
    if (!indices || !PrimitiveMode(type, &mode) || count == 0 || !PrepareDraw()) {
        return;
    }
    if (uint64_t(startIndex) + count > indices->Length() / 4) {
        return;
    }
    glDrawElementsBaseVertex(mode, GLsizei(count), GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(uintptr_t(startIndex) * 4), baseVertex);
}

void GlDevice::DrawTextQuads(const GlFontFace& face, const std::vector<float>& vertices,
                             uint32_t colour, const Rect& clip) {
    if (vertices.empty() || !textProgram || !context->Current()) {
        return;
    }
    if (targetChanged) {
        ApplyTarget();
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int32_t left = std::max(clip.left, 0);
    const int32_t top = std::max(clip.top, 0);
    const int32_t right = std::min(clip.right, viewport[2]);
    const int32_t bottom = std::min(clip.bottom, viewport[3]);
    if (right <= left || bottom <= top) {
        return;
    }

    glUseProgram(textProgram);
    programInUse = textProgram;
    float rgba[4];
    ToFloats(colour, rgba);
    glUniform4fv(textColour, 1, rgba);
    glUniform2f(textViewport, float(viewport[2]), float(viewport[3]));
    glActiveTexture(GL_TEXTURE0 + TEXT_UNIT);
    glBindTexture(GL_TEXTURE_2D, face.Atlas());
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(textArray);
    glBindBuffer(GL_ARRAY_BUFFER, textBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, viewport[3] - bottom, right - left, bottom - top);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 4));

    // Back to the device's own state.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(vertexArray);
    inputChanged = true;
    for (uint32_t state = 0; state < RS_COUNT; ++state) {
        ApplyRenderState(RenderState(state));
    }
}

}  // namespace tuk::device

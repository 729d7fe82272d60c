// The device's resources: buffers, textures from images and as render targets, depth
// surfaces, vertex declarations, shader stages and fonts.
#include "tuk/device/gl/GlDevice.h"

#include "tuk/device/gl/GlFont.h"
#include "tuk/device/gl/GlResources.h"

#include <stb_image.h>

#include <algorithm>
#include <bit>
#include <climits>

namespace tuk::device {

namespace {

// What an unwritten shadow map holds: farther than anything.
constexpr float FAR_AWAY = 1.0e30f;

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

// Shader sources larger than this are not shader sources.
constexpr uint32_t MAX_SHADER_BYTES = 1u << 20;

}  // namespace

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
    glActiveTexture(GL_TEXTURE0 + GL_UPLOAD_UNIT);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GlSurface::Kind kind = GlSurface::Kind::TEXTURE_LEVEL;
    switch (format) {
    case FORMAT_D24X8:
    case FORMAT_D16:
    {
        // 24 bits for either, as for depth surfaces; unwritten, it is as far as can be.
        const std::vector<float> farthest(size_t(width) * height, 1.0f);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, GLsizei(width), GLsizei(height), 0,
                     GL_DEPTH_COMPONENT, GL_FLOAT, farthest.data());
    }
        kind = GlSurface::Kind::DEPTH_TEXTURE;
        break;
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
    return std::make_unique<GlTexture>(context, texture, width, height, kind);
}

bool GlDevice::CopyTexture(Texture* from, Texture* to) {
    auto* source = static_cast<GlTexture*>(from);
    auto* target = static_cast<GlTexture*>(to);
    if (!context->Current() || !source || !target || source == target) {
        return false;
    }
    const auto* a = static_cast<GlSurface*>(source->SurfaceLevel(0));
    const auto* b = static_cast<GlSurface*>(target->SurfaceLevel(0));
    if (a->kind != b->kind || a->width != b->width || a->height != b->height ||
        (epoxy_gl_version() < 43 && !epoxy_has_gl_extension("GL_ARB_copy_image"))) {
        return false;
    }
    glCopyImageSubData(source->Name(), GL_TEXTURE_2D, 0, 0, 0, 0, target->Name(), GL_TEXTURE_2D,
                       0, 0, 0, 0, GLsizei(a->width), GLsizei(a->height), 1);
    return true;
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
    glActiveTexture(GL_TEXTURE0 + GL_UPLOAD_UNIT);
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

}  // namespace tuk::device

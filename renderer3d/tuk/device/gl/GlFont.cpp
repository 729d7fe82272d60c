#include "tuk/device/gl/GlFont.h"

#include "tuk/device/gl/GlDevice.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tuk::device {

namespace {

constexpr int FIRST_CHARACTER = ' ';
constexpr int CHARACTER_COUNT = '~' - ' ' + 1;
constexpr int32_t DEFAULT_HEIGHT = 16;
constexpr int32_t LARGEST_HEIGHT = 256;

bool Mentions(const std::string& text, const char* word) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

}  // namespace

std::string FontFileFor(const std::string& face, uint32_t weight) {
    std::string family = "DejaVuSans";
    if (Mentions(face, "mono") || Mentions(face, "courier") || Mentions(face, "console")) {
        family = "DejaVuSansMono";
    } else if (Mentions(face, "serif") && !Mentions(face, "sans")) {
        family = "DejaVuSerif";
    } else if (Mentions(face, "times") || Mentions(face, "georgia")) {
        family = "DejaVuSerif";
    }
    const std::string directory = TUK_FONT_DIRECTORY;
    const std::string bold = directory + "/" + family + "-Bold.ttf";
    const std::string regular = directory + "/" + family + ".ttf";
    std::error_code ignored;
    if (weight >= 600 && std::filesystem::exists(bold, ignored)) {
        return bold;
    }
    if (std::filesystem::exists(regular, ignored)) {
        return regular;
    }
    const std::string fallback = directory + "/DejaVuSans.ttf";
    return std::filesystem::exists(fallback, ignored) ? fallback : std::string();
}

std::unique_ptr<GlFontFace> GlFontFace::Load(std::shared_ptr<GlContext> context,
                                             const std::string& path, int32_t height) {
    if (path.empty() || !context->Current()) {
        return nullptr;
    }
    const std::vector<unsigned char> file = ReadAll(path);
    stbtt_fontinfo info;
    if (file.empty() ||
        !stbtt_InitFont(&info, file.data(), stbtt_GetFontOffsetForIndex(file.data(), 0))) {
        return nullptr;
    }
    if (height == 0) {
        height = DEFAULT_HEIGHT;
    }
    height = std::clamp(height, -LARGEST_HEIGHT, LARGEST_HEIGHT);
    // stb_truetype reads the height the same way: positive the cell, negative the em.
    const float size = float(height);
    const float scale = height > 0 ? stbtt_ScaleForPixelHeight(&info, size)
                                   : stbtt_ScaleForMappingEmToPixels(&info, -size);

    std::unique_ptr<GlFontFace> face(new GlFontFace);
    face->context = std::move(context);
    std::vector<stbtt_packedchar> packed(CHARACTER_COUNT);
    std::vector<unsigned char> pixels;
    for (int32_t side = 256; side <= 4096 && face->atlasSize == 0; side *= 2) {
        pixels.assign(size_t(side) * size_t(side), 0);
        stbtt_pack_context pack;
        if (!stbtt_PackBegin(&pack, pixels.data(), side, side, 0, 1, nullptr)) {
            return nullptr;
        }
        const bool fits = stbtt_PackFontRange(&pack, file.data(), 0, size, FIRST_CHARACTER,
                                              CHARACTER_COUNT, packed.data()) != 0;
        stbtt_PackEnd(&pack);
        if (fits) {
            face->atlasSize = side;
        }
    }
    if (face->atlasSize == 0) {
        return nullptr;
    }

    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    face->ascent = float(ascent) * scale;
    face->lineHeight = float(ascent - descent + lineGap) * scale;
    for (const stbtt_packedchar& c : packed) {
        face->glyphs.push_back({float(c.x0), float(c.y0), float(c.x1), float(c.y1), c.xoff,
                                c.yoff, c.xoff2, c.yoff2, c.xadvance});
    }

    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0 + GL_UPLOAD_UNIT);
    glGenTextures(1, &face->atlas);
    glBindTexture(GL_TEXTURE_2D, face->atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, face->atlasSize, face->atlasSize, 0, GL_RED,
                 GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GLenum(unit));
    return face;
}

GlFontFace::~GlFontFace() {
    if (atlas && context->Current()) {
        glDeleteTextures(1, &atlas);
    }
}

void GlFontFace::Layout(const char* text, size_t length, float x, float y,
                        std::vector<float>* vertices) const {
    const float side = float(atlasSize);
    float penX = x;
    float baseline = y + ascent;
    for (size_t i = 0; i < length; ++i) {
        int c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            penX = x;
            baseline += lineHeight;
            continue;
        }
        if (c < FIRST_CHARACTER || c >= FIRST_CHARACTER + CHARACTER_COUNT) {
            c = '?';
        }
        const Glyph& g = glyphs[size_t(c - FIRST_CHARACTER)];
        const float left = penX + g.left;
        const float right = penX + g.right;
        const float top = baseline + g.top;
        const float bottom = baseline + g.bottom;
        const float u0 = g.x0 / side;
        const float v0 = g.y0 / side;
        const float u1 = g.x1 / side;
        const float v1 = g.y1 / side;
        const float quad[] = {left, top, u0, v0,    right, top, u1, v0,
                              right, bottom, u1, v1, left, top, u0, v0,
                              right, bottom, u1, v1, left, bottom, u0, v1};
        vertices->insert(vertices->end(), std::begin(quad), std::end(quad));
        penX += g.advance;
    }
}

std::unique_ptr<GlFont> GlFont::Make(std::shared_ptr<GlContext> context, int32_t height,
                                     uint32_t weight, bool, const std::string& face) {
    auto loaded = GlFontFace::Load(context, FontFileFor(face, weight), height);
    if (!loaded) {
        return nullptr;
    }
    return std::unique_ptr<GlFont>(new GlFont(std::move(context), std::move(loaded)));
}

void GlFont::DrawText(const char* text, int32_t length, const Rect& rect, uint32_t,
                      uint32_t colour) {
    GlDevice* device = context->device;
    if (!text || !device || !context->Current()) {
        return;
    }
    const size_t count = length < 0 ? std::strlen(text) : size_t(length);
    vertices.clear();
    face->Layout(text, count, float(rect.left), float(rect.top), &vertices);
    device->DrawTextQuads(*face, vertices, colour, rect);
}

}  // namespace tuk::device

// Text for the OpenGL device: a TrueType face baked into an atlas with stb_truetype, and
// the device font that lays text out into quads and has the device draw them.
//
// Faces come from the DejaVu fonts of the system (fonts-dejavu-core): a face name asking
// for a serif or a fixed-pitch font gets DejaVu Serif or DejaVu Sans Mono, any other (Arial
// here) DejaVu Sans; a weight of 600 or more the bold cut. The core package has no italic
// cuts, so italic text is upright. Characters outside printable ASCII show as '?'.
#pragma once

#include "tuk/device/Device.h"
#include "tuk/device/gl/GlContext.h"

#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

namespace tuk::device {

// The font file for a face name and weight, or "" when none is installed.
std::string FontFileFor(const std::string& face, uint32_t weight);

class GlFontFace {
public:
    // The face at the height (as the device's CreateFont takes it: positive the cell
    // height, negative the character height, in pixels); null when the file cannot be read
    // or baked. Where the context is current.
    static std::unique_ptr<GlFontFace> Load(std::shared_ptr<GlContext> context,
                                            const std::string& path, int32_t height);
    ~GlFontFace();
    GlFontFace(const GlFontFace&) = delete;
    GlFontFace& operator=(const GlFontFace&) = delete;

    // Appends two triangles (x, y, u, v per corner, pixels from the top left) per character
    // of text, the first line's top at (x, y).
    void Layout(const char* text, size_t length, float x, float y,
                std::vector<float>* vertices) const;
    GLuint Atlas() const { return atlas; }

private:
    GlFontFace() = default;

    struct Glyph {
        float x0, y0, x1, y1;      // box in the atlas, pixels
        float left, top, right, bottom;   // box around the pen, pixels
        float advance;
    };
    std::shared_ptr<GlContext> context;
    GLuint atlas = 0;
    int32_t atlasSize = 0;
    float ascent = 0;
    float lineHeight = 0;
    std::vector<Glyph> glyphs;   // printable ASCII, ' ' to '~'
};

class GlFont : public Font {
public:
    // Null when no face can be loaded.
    static std::unique_ptr<GlFont> Make(std::shared_ptr<GlContext> context, int32_t height,
                                        uint32_t weight, bool italic, const std::string& face);
    void DrawText(const char* text, int32_t length, const Rect& rect, uint32_t format,
                  uint32_t colour) override;

private:
    GlFont(std::shared_ptr<GlContext> context, std::unique_ptr<GlFontFace> face)
        : context(std::move(context)), face(std::move(face)) {}

    std::shared_ptr<GlContext> context;
    std::unique_ptr<GlFontFace> face;
    std::vector<float> vertices;
};

}  // namespace tuk::device

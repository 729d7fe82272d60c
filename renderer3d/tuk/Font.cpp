#include "tuk/Font.h"

#include "tuk/DoubleBuffer.h"
#include "tuk/Render.h"

namespace tuk {

namespace {

uint32_t WeightOf(uint32_t style) {
    switch (style & 3) {
    case FONT_LIGHT: return 100;
    case FONT_BOLD: return 700;
    default: return 400;
    }
}

}  // namespace

Font::Font(const char* face, int32_t height, uint32_t style)
    : weight(WeightOf(style)), italic((style & FONT_ITALIC) != 0) {
    if (device::Device* device = Render::Instance().Device()) {
        font = device->CreateFont(height, 0, weight, 0, italic, face ? face : "");
    }
}

void Font::Draw(const PassInfo*) {
    if (!font) {
        return;
    }
    for (const TextItem& item : lists[HalfOf(RENDER_SIDE)]) {
        const device::Rect rect{item.x, item.y, 640, 480};
        font->DrawText(item.text.c_str(), -1, rect, 0, item.colour);
    }
}

void Font::Commit() {
    lists[HalfOf(RENDER_SIDE)] = lists[HalfOf(HOST_SIDE)];
}

void Font::AddText(const char* text, int16_t x, int16_t y, uint32_t colour) {
    lists[HalfOf(HOST_SIDE)].push_back({text ? text : "", x, y, colour});
}

void Font::ClearText() {
    lists[HalfOf(HOST_SIDE)].clear();
}

const std::vector<TextItem>& Font::Items(int side) const {
    return lists[HalfOf(side)];
}

}  // namespace tuk

// tuk::Font: text drawn over the frame. The host queues text items; the render thread draws
// the items committed at the last hand-over, clipped to 640 x 480.
#pragma once

#include "tuk/DrawProc.h"
#include "tuk/device/Device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tuk {

struct TextItem {
    std::string text;   // a copy: the caller's buffer may change while the frame is drawn
    int16_t x;
    int16_t y;
    uint32_t colour;    // A8R8G8B8
};

// Font style bits: weight light (1), bold (3) or normal; italic (4).
constexpr uint32_t FONT_LIGHT = 1;
constexpr uint32_t FONT_BOLD = 3;
constexpr uint32_t FONT_ITALIC = 4;

class Font : public DrawProc {
public:
    // Host thread, after the device exists.
    Font(const char* face, int32_t height, uint32_t style);

    void Draw(const PassInfo* passInfo) override;
    // Copies the host list into the render list.
    void Commit() override;

    // Host thread: add to or empty the host list.
    void AddText(const char* text, int16_t x, int16_t y, uint32_t colour);
    void ClearText();
    const std::vector<TextItem>& Items(int side) const;
    uint32_t Weight() const { return weight; }
    bool Italic() const { return italic; }

private:
    std::unique_ptr<device::Font> font;
    std::vector<TextItem> lists[2];
    uint32_t weight;
    bool italic;
};

}  // namespace tuk

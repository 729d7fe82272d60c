#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "Capture.h"
#include "TextRenderer.h"

namespace tessaline {
namespace {

using test::MapRecord;
using test::Record;

// Visible stand-ins for the terminal's bytes, and a count of the waits for a frame slot.
const SConsoleStyle markedStyle{"<max>", "<home>", "<eol>\n", "<below>", true};

class CFakeConsole final : public IConsole {
public:
    CFakeConsole(const SConsoleStyle& style, int& waits) : style(style), waits(waits) {}
    const SConsoleStyle& Style() const override { return style; }
    void AwaitFrameSlot() override { ++waits; }

private:
    const SConsoleStyle& style;
    int& waits;
};

struct SRendererFixture {
    explicit SRendererFixture(const SConsoleStyle& style)
        : renderer(out, std::make_unique<CFakeConsole>(style, waits)) {}

    std::string Take() {
        std::string bytes = out.str();
        out.str({});
        return bytes;
    }

    std::ostringstream out;
    int waits = 0;
    CTextRenderer renderer;
};

TEST(TextRenderer, FrameIsWrappedInTheConsoleBytesAndPaced) {
    SRendererFixture fixture(markedStyle);
    std::vector<int32_t> cells = {CELL_BLUE, CELL_WALL};

    fixture.renderer.Handle(Record(RENDER_START));
    EXPECT_EQ(fixture.Take(), "<max>");

    fixture.renderer.Handle(Record(RENDER_TEXT, "hit"));
    EXPECT_EQ(fixture.Take(), "hit<eol>\n");
    EXPECT_EQ(fixture.waits, 0);

    fixture.renderer.Handle(MapRecord(RENDER_FRAME, 2, 1, cells));
    EXPECT_EQ(fixture.Take(), "<home>####<eol>\n#B##<eol>\n####<eol>\n<eol>\nhit<eol>\n<below>");
    EXPECT_EQ(fixture.waits, 1);
}

TEST(TextRenderer, FrameStoresItsOwnTextBeforeListing) {
    SRendererFixture fixture(plainStyle);
    std::vector<int32_t> cells = {0};
    fixture.renderer.Handle(Record(RENDER_TEXT, "older"));
    fixture.Take();
    fixture.renderer.Handle(MapRecord(RENDER_FRAME, 1, 1, cells, "with the frame"));
    EXPECT_EQ(fixture.Take(), "###\n# #\n###\n\nolder\nwith the frame\n");
}

TEST(TextRenderer, ControlCharactersInTextsAreMaskedOnlyOnATerminal) {
    const std::string text = "a\x1b[2J\tb\nc\x7f";
    std::vector<int32_t> cells = {0};

    SRendererFixture terminal(markedStyle);
    terminal.renderer.Handle(Record(RENDER_TEXT, text));
    EXPECT_EQ(terminal.Take(), "a?[2J?b?c?<eol>\n");
    terminal.renderer.Handle(MapRecord(RENDER_FRAME, 1, 1, cells));
    EXPECT_NE(terminal.Take().find("\na?[2J?b?c?<eol>\n<below>"), std::string::npos);
    // What is kept is the text itself; only its display is masked.
    EXPECT_EQ(terminal.renderer.Messages().Entries().back(), text);

    SRendererFixture plain(plainStyle);
    plain.renderer.Handle(Record(RENDER_TEXT, text));
    EXPECT_EQ(plain.Take(), text + "\n");
}

}  // namespace
}  // namespace tessaline

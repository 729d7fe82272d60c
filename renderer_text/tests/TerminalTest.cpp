// The real Tessaline.so writing to a pseudo-terminal: what the escapes leave on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Capture.h"
#include "Screen.h"

namespace tessaline::test {
namespace {

constexpr int rows = 24;
constexpr int columns = 80;

TEST(Terminal, FramesRedrawInPlaceAndTheScreenShowsTheLastOne) {
    const SCapture capture = RunOnTerminal(
        [](RenderFunction render) {
            SExchange start = Record(RENDER_START);
            render(&start);
            // A wider, taller map first, with a bot walking across it, so that the last,
            // smaller frame must erase what the earlier ones left.
            std::vector<int32_t> wide(8 * 4, CELL_WALL);
            for (int step = 0; step < 12; ++step) {
                wide.assign(wide.size(), CELL_WALL);
                wide[static_cast<size_t>(8 + step % 8)] = CELL_BLUE;
                SExchange frame = MapRecord(RENDER_FRAME, 8, 4, wide, step == 0 ? "first message, a long line" : "");
                render(&frame);
            }
            std::vector<int32_t> cells = {CELL_BLUE, 0, CELL_WALL, CELL_RED, CELL_GRENADE, 0};
            SExchange frame = MapRecord(RENDER_FRAME, 3, 2, cells);
            render(&frame);
            SExchange text = Record(RENDER_TEXT, "a\x1b[2Jb");
            render(&text);
        },
        rows, columns);
    ASSERT_TRUE(capture.exitedCleanly);

    const std::string& output = capture.output;
    EXPECT_NE(output.find("\x1b[9;1t"), std::string::npos) << "maximise request";
    EXPECT_EQ(output.find("\x1b[2J"), std::string::npos) << "a text must not clear the screen";
    EXPECT_NE(output.find("\x1b[H#####\x1b[K\r\n#B ##\x1b[K\r\n#Rg #\x1b[K\r\n#####\x1b[K\r\n\x1b[K\r\n"),
              std::string::npos);
    EXPECT_NE(output.find("first message, a long line\x1b[K\r\n\x1b[J"), std::string::npos);

    CScreen screen(rows, columns);
    screen.Feed(output);
    EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
    EXPECT_EQ(screen.scrolls, 0);
    const std::vector<std::string> expected = {
        "#####", "#B ##", "#Rg #", "#####", "", "first message, a long line", "a?[2Jb",
    };
    for (int row = 0; row < rows; ++row) {
        const std::string want = row < static_cast<int>(expected.size()) ? expected[static_cast<size_t>(row)] : "";
        EXPECT_EQ(screen.Row(row), want) << "row " << row;
    }
}

}  // namespace
}  // namespace tessaline::test

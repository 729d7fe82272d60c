// The real Tessaline.so, loaded like the host loads it, with standard output redirected.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Capture.h"

namespace tessaline::test {
namespace {

const char* const exampleMessage = "Your are dead but you don't know it yet!";
const char* const exampleFrame = "#####\n#B ##\n#Rg #\n#####\n\n";

// 3 x 2: a blue bot at (0, 0), a wall at (2, 0), a red bot at (0, 1), a grenade at (1, 1).
std::vector<int32_t> ExampleCells() { return {CELL_BLUE, 0, CELL_WALL, CELL_RED, CELL_GRENADE, 0}; }

std::string Redirected(const Script& script) {
    const SCapture capture = RunRedirected(script);
    EXPECT_TRUE(capture.exitedCleanly);
    return capture.output;
}

TEST(Plugin, ExampleFrameByteForByte) {
    // The message arrives with the frame itself.
    EXPECT_EQ(Redirected([](RenderFunction render) {
                  std::vector<int32_t> cells = ExampleCells();
                  SExchange record = MapRecord(RENDER_FRAME, 3, 2, cells, exampleMessage);
                  render(&record);
              }),
              std::string(exampleFrame) + exampleMessage + "\n");

    // The message arrives first: printed at once, then listed under the frame.
    EXPECT_EQ(Redirected([](RenderFunction render) {
                  SExchange start = Record(RENDER_START);
                  render(&start);
                  SExchange text = Record(RENDER_TEXT, exampleMessage);
                  render(&text);
                  std::vector<int32_t> cells = ExampleCells();
                  SExchange frame = MapRecord(RENDER_FRAME, 3, 2, cells);
                  render(&frame);
              }),
              exampleMessage + std::string("\n") + exampleFrame + exampleMessage + "\n");
}

TEST(Plugin, SevenMessagesKeepSixAndEmptyOnesDoNotCount) {
    const std::string output = Redirected([](RenderFunction render) {
        for (int i = 1; i <= 7; ++i) {
            SExchange empty = Record(RENDER_TEXT);
            render(&empty);
            SExchange text = Record(RENDER_TEXT, "m" + std::to_string(i));
            render(&text);
        }
        std::vector<int32_t> cells = {0};
        SExchange frame = MapRecord(RENDER_FRAME, 1, 1, cells);
        render(&frame);
    });
    EXPECT_EQ(output, "m1\nm2\nm3\nm4\nm5\nm6\nm7\n###\n# #\n###\n\nm2\nm3\nm4\nm5\nm6\nm7\n");
}

TEST(Plugin, CodesThatPrintNothing) {
    const int32_t silentCommands[] = {RENDER_START, RENDER_STOP, 4, 99, -1, INT32_MIN};
    for (int32_t command : silentCommands) {
        EXPECT_EQ(Redirected([command](RenderFunction render) {
                      std::vector<int32_t> cells = ExampleCells();
                      SExchange record = MapRecord(command, 3, 2, cells, exampleMessage);
                      render(&record);
                  }),
                  "")
            << "command " << command;
    }
    EXPECT_EQ(Redirected([](RenderFunction render) {
                  SExchange empty = Record(RENDER_TEXT);
                  render(&empty);
              }),
              "");
}

TEST(Plugin, TextWithoutNulIsReadToTheEndOfItsFieldOnly) {
    const std::string output = Redirected([](RenderFunction render) {
        SExchange record = Record(RENDER_TEXT);
        std::memset(record.text, 'x', sizeof record.text);
        std::memset(record.args, 'A', sizeof record.args);
        render(&record);
    });
    EXPECT_EQ(output, std::string(EXCHANGE_TEXT_SIZE, 'x') + "\n");
}

TEST(Plugin, RecordWithoutMapDrawsOnlyTheBorders) {
    EXPECT_EQ(Redirected([](RenderFunction render) {
                  SExchange record = Record(RENDER_FRAME, "no map yet");
                  record.width = 3;
                  record.height = 2;
                  render(&record);
                  render(nullptr);
              }),
              "##\n##\n\nno map yet\n");
}

TEST(Plugin, RedirectedOutputHoldsNoControlBytes) {
    const std::string output = Redirected([](RenderFunction render) {
        std::vector<int32_t> cells = ExampleCells();
        for (int32_t command : {RENDER_START, RENDER_TEXT, RENDER_FRAME, RENDER_FRAME, RENDER_STOP}) {
            SExchange record = MapRecord(command, 3, 2, cells, "a message");
            render(&record);
        }
    });
    ASSERT_FALSE(output.empty());
    for (char c : output) {
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << static_cast<int>(c);
    }
}

TEST(Plugin, StaysInOrderWithWhatTheHostWrites) {
    // The host writes to std::cout without flushing; the renderer's lines must land between.
    const std::string output = Redirected([](RenderFunction render) {
        std::cout << "host before\n";
        SExchange text = Record(RENDER_TEXT, "renderer text");
        render(&text);
        std::cout << "host between\n";
        std::vector<int32_t> cells = {0};
        SExchange frame = MapRecord(RENDER_FRAME, 1, 1, cells);
        render(&frame);
        std::cout << "host after\n";
    });
    EXPECT_EQ(output, "host before\nrenderer text\nhost between\n###\n# #\n###\n\nrenderer text\nhost after\n");
}

}  // namespace
}  // namespace tessaline::test

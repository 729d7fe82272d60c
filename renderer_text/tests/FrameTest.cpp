#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Frame.h"
#include "Record.h"

namespace tessaline {
namespace {

TEST(CellCharacter, FirstMatchingBitWins) {
    struct SCase {
        int32_t cell;
        char shown;
    } const cases[] = {
        {0, ' '},
        {CELL_BLUE, 'B'},
        {CELL_RED, 'R'},
        {CELL_WALL, '#'},
        {CELL_SHOT, '.'},
        {CELL_GRENADE, 'g'},
        {CELL_DEAD, '@'},
        {CELL_BLUE | CELL_RED, 'B'},
        {CELL_WALL | CELL_SHOT, '#'},
        {CELL_DEAD | CELL_GRENADE, 'g'},
        {CELL_SHOT | CELL_GRENADE | CELL_DEAD, '.'},
        {CELL_RED | CELL_WALL | CELL_SHOT | CELL_GRENADE | CELL_DEAD, 'R'},
        {CELL_FACING, ' '},
        {CELL_RED | 0x08, 'R'},
        {static_cast<int32_t>(0xFFFFC000u), ' '},  // bits no flag uses
        {-1, 'B'},
    };
    for (const SCase& c : cases) EXPECT_EQ(CellCharacter(c.cell), c.shown) << "cell 0x" << std::hex << c.cell;
}

TEST(FramedMap, RowsAreFramedAndReadRowMajor) {
    // 4 x 2, so that a column-major reading would show different rows.
    const std::vector<int32_t> cells = {CELL_BLUE, 0, CELL_WALL, CELL_DEAD, CELL_RED, CELL_SHOT, 0, CELL_GRENADE};
    std::string out = "before|";
    AppendFramedMap(out, {4, 2, cells.data()}, "<\n");
    EXPECT_EQ(out, "before|######<\n#B #@#<\n#R. g#<\n######<\n<\n");
}

TEST(FramedMap, RecordWithoutUsableMapShowsOnlyBorders) {
    std::vector<int32_t> cells(16, CELL_WALL);
    struct SCase {
        int32_t width, height;
        bool withCells;
    } const cases[] = {{0, 0, false}, {4, 4, false}, {0, 4, true}, {4, 0, true}, {-4, 4, true}, {4, -1, true},
                       {INT32_MIN, INT32_MIN, true}};
    for (const SCase& c : cases) {
        SExchange record{};
        record.width = c.width;
        record.height = c.height;
        record.cells = c.withCells ? cells.data() : nullptr;
        std::string out;
        AppendFramedMap(out, MapOf(record), "\n");
        EXPECT_EQ(out, "##\n##\n\n") << c.width << " x " << c.height << (c.withCells ? "" : " without cells");
    }
}

TEST(RecordText, StopsAtTheEndOfTheFieldWhenTheNulIsMissing) {
    SExchange record{};
    std::memset(record.text, 'x', sizeof record.text);
    std::memset(record.args, 'A', sizeof record.args);
    EXPECT_EQ(TextOf(record), std::string(EXCHANGE_TEXT_SIZE, 'x'));

    record.text[5] = '\0';
    EXPECT_EQ(TextOf(record), "xxxxx");
}

}  // namespace
}  // namespace tessaline

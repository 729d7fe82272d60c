#include <gtest/gtest.h>

#include "CoutCapture.h"
#include "Exchange.h"
#include "TempDir.h"
#include "setup/MapFileReader.h"

namespace VK {
namespace {

std::unique_ptr<SMap> Read(const std::string& content) {
    TestSupport::TempDir dir;
    dir.Write("m.cfg", content);
    return ReadMapFile(dir / "m.cfg");
}

std::vector<uint32_t> Cells(const SMap& map) {
    return std::vector<uint32_t>(map.cells.get(), map.cells.get() + map.CellCount());
}

TEST(ReadMapFile, ReadsHeaderGridAndSpawns) {
    for (const std::string header : {"Width 3\nHeight 2\nId 7\n", "Id 7\nHeight 2\nWidth 3\n"}) {
        const auto map = Read(header + "X B X\nR . X\n");
        ASSERT_TRUE(map);
        EXPECT_EQ(map->id, 7);
        EXPECT_EQ(map->width, 3);
        EXPECT_EQ(map->height, 2);
        EXPECT_EQ(Cells(*map), (std::vector<uint32_t>{CELL_WALL, 0, CELL_WALL, 0, 0, CELL_WALL}));
        EXPECT_EQ(map->blueSpawns, (std::vector<SPoint>{{1, 0}}));
        EXPECT_EQ(map->redSpawns, (std::vector<SPoint>{{0, 1}}));
    }
}

TEST(ReadMapFile, OnlyTheFirstCharacterOfATokenCounts) {
    const auto map = Read("Width 4\nHeight 2\nId 1\nXyz Bee x b\nRed r . ?\r\n");
    ASSERT_TRUE(map);
    EXPECT_EQ(Cells(*map), (std::vector<uint32_t>{CELL_WALL, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(map->blueSpawns, (std::vector<SPoint>{{1, 0}}));
    EXPECT_EQ(map->redSpawns, (std::vector<SPoint>{{0, 1}}));
}

TEST(ReadMapFile, ARemarkIsOneOfTheThreeHeaderPairs) {
    const auto map = Read("Width 2\nHeight 1\nRemark here\nX X\n");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->id, 0);
    EXPECT_EQ(Cells(*map), (std::vector<uint32_t>{CELL_WALL, CELL_WALL}));
}

TEST(ReadMapFile, TheEmptyPairAtTheEndCanBeTheThirdHeader) {
    const auto map = Read("Width 2\nHeight 2\n");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->id, 0);
    EXPECT_EQ(Cells(*map), (std::vector<uint32_t>(4, 0)));
    EXPECT_TRUE(map->blueSpawns.empty());
}

TEST(ReadMapFile, ShortGridLinesShiftTheGridAndUnreadCellsStayFloor) {
    const auto map = Read("Width 3\nHeight 2\nId 1\nX X\nX X X\n");
    ASSERT_TRUE(map);
    // Row 0 reads "X", then "X\nX" up to the next space, then "X X" up to the line feed.
    EXPECT_EQ(Cells(*map), (std::vector<uint32_t>{CELL_WALL, CELL_WALL, CELL_WALL, 0, 0, 0}));
}

TEST(ReadMapFile, RejectsBadHeaders) {
    const char* bad[] = {
        "Width 2\nHeight 2",                          // ends before the third record
        "Width 0\nHeight 2\nId 1\n",                  // no width
        "Width 2\nId 1\nRemark x\n",                  // no height
        "Width -3\nHeight 2\nId 1\n",
        "Width 100000\nHeight 100000\nId 1\n",        // 10^10 cells
        "Width 2147483647\nHeight 2147483647\nId 1\n",
        "Width 4097\nHeight 4096\nId 1\n",            // just over the limit
        "",
    };
    for (const char* content : bad) EXPECT_FALSE(Read(content)) << content;
}

TEST(ReadMapFile, AcceptsTheLargestMap) {
    const auto map = Read("Width 4096\nHeight 4096\nId 1\nX\n");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->cells[0], uint32_t{CELL_WALL});
    EXPECT_EQ(map->cells[4096 * 4096 - 1], 0u);
}

TEST(ReadMapFile, ATokenLongerThan1023CharactersEndsTheGrid) {
    const auto map = Read("Width 2\nHeight 2\nId 1\nX " + std::string(2000, 'X') + "\nX X\n");
    ASSERT_TRUE(map);
    EXPECT_EQ(Cells(*map), (std::vector<uint32_t>{CELL_WALL, 0, 0, 0}));
}

TEST(DetectMap, ChoosesTheFirstPathNamingTheMapElseTheLast) {
    TestSupport::TempDir dir;
    for (const char* name : {"a", "b", "c"})
        dir.Write(std::string("Maps/") + name + ".cfg", std::string("Width 1\nHeight 1\nId ") + (name[0] == 'a' ? "1" : name[0] == 'b' ? "2" : "3") + "\n.\n");
    dir.Write("Maps/readme.txt", "x");
    TestSupport::ScopedWorkingDir inside(dir.Path());
    struct Case {
        std::string name;
        int32_t id;
    } cases[] = {{"b", 2}, {"z", 3}, {"c", 1}, {"", 3}, {"Maps", 3}};
    for (const Case& c : cases) {
        TestSupport::CoutCapture out;
        const auto map = DetectMap("Maps", c.name);
        ASSERT_TRUE(map) << c.name;
        EXPECT_EQ(map->id, c.id) << c.name;
    }
}

TEST(DetectMap, ReportsCandidatesAndChoice) {
    TestSupport::TempDir dir;
    dir.Write("M/a.cfg", "Width 1\nHeight 1\nId 1\n.\n");
    dir.Write("M/x.cfg.old", "Width 1\nHeight 1\nId 2\n.\n");
    TestSupport::ScopedWorkingDir inside(dir.Path());
    TestSupport::CoutCapture out;
    const auto map = DetectMap("M", "x");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->id, 2);
    EXPECT_EQ(out.Text(), "\nDetecting maps...\n - M/a.cfg\n - M/x.cfg.old\n\nUsing map : M/x.cfg.old\n");
}

TEST(DetectMap, NoMapFileGivesNone) {
    TestSupport::TempDir dir;
    dir.Write("M/readme.txt", "x");
    TestSupport::CoutCapture out;
    EXPECT_FALSE(DetectMap(dir / "M", ""));
    EXPECT_EQ(out.Text(), "\nDetecting maps...\n");
    EXPECT_FALSE(DetectMap("", ""));
}

}  // namespace
}  // namespace VK

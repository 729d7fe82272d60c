// varnok-map check, run as a program on map files written by the test.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

struct SToolRun {
    std::string output;
    int exitCode = -1;
};

class MapTool : public ::testing::Test {
protected:
    void SetUp() override {
        directory = std::filesystem::temp_directory_path() /
                    ("varnok-map-test-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = (directory / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    SToolRun Run(const std::string& arguments) {
        SToolRun run;
        std::FILE* pipe = ::popen((std::string(MAP_TOOL) + " " + arguments + " 2>&1").c_str(), "r");
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
        const int status = ::pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    std::filesystem::path directory;
};

TEST_F(MapTool, AGoodMapPassesWithAPreview) {
    const std::string path = Write("good.cfg", "Width 5\nHeight 3\nId 7\nX X X X X\nB . . . R\nX X X X X\n");
    const SToolRun run = Run("check " + path);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, path + ": 5 x 3, id 7, 1 blue and 1 red spawn points, no problems\n#####\nB...R\n#####\n");
}

TEST_F(MapTool, ProblemsComeWithFileAndLineAndFailTheRun) {
    // Line 5 is one cell short, so the host reads line 6 into row 1 and loses its red spawn:
    // the problems and the preview show the map as a match would play it.
    const std::string bad = Write("bad.cfg", "Width 4\nHeight 3\nId 1\nB . . .\n. . .\nR Q . .\nX X X X\n");
    const std::string good = Write("good.cfg", "Width 2\nHeight 1\nId 1\nB R\n");
    const SToolRun run = Run("check " + good + " " + bad);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(good + ": 2 x 1, id 1, 1 blue and 1 red spawn points, no problems\n"), std::string::npos);
    EXPECT_NE(run.output.find(bad + ":5: row 1 has 3 cells; Width is 4"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(bad + ":6: row 2, cell 1: \"Q\" is not a cell"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(bad + ":7: the grid has 4 rows; Height is 3"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(bad + ":4: no red spawn point"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("B...\n....\n####\n"), std::string::npos) << run.output;
}

TEST_F(MapTool, LayoutProblems) {
    const struct {
        const char* map;
        const char* expected;
    } cases[] = {
        {"Width 3\nHeight 1\nId 1\nB . .\n", ":4: no red spawn point (R): bots of that team cannot be placed"},
        {"Width 3\nHeight 2\nId 1\nB . .\n. . .\n", ":4: no red spawn point"},
        {"Width 5\nHeight 3\nId 1\n. X . . .\nX X . . .\nB X . . R\n", ":6: blue spawn point at (0, 2) is walled in"},
        // a diagonal step passes between two walls: not walled in
        {"Width 3\nHeight 2\nId 1\nB X .\nX . R\n", nullptr},
        {"Width 2\nHeight 2\nId 1\nB\n. R\n", ":4: row 0 has 1 cells; Width is 2"},
        {"Width 2\nHeight 1\nId 1\nB  R\n", ":4: row 0, cell 1: \"\" is not a cell"},
        {"Width 2\r\nHeight 1\r\nId 1\r\nB R\r\n", nullptr},
        {"Id 1\nWidth 0\nHeight 4\n", ":1: not a map"},
        {"", ":1: not a map"},
    };
    for (const auto& c : cases) {
        const std::string path = Write("case.cfg", c.map);
        const SToolRun run = Run("check " + path);
        EXPECT_EQ(run.exitCode, c.expected ? 1 : 0) << c.map << run.output;
        if (c.expected) {
            EXPECT_NE(run.output.find(path + c.expected), std::string::npos) << c.map << run.output;
        }
    }
}

TEST_F(MapTool, UsageAndUnreadableFiles) {
    EXPECT_EQ(Run("").exitCode, 2);
    EXPECT_EQ(Run("inspect x").exitCode, 2);
    const SToolRun missing = Run("check " + (directory / "none.cfg").string() + " " + directory.string());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("none.cfg:1: not a map"), std::string::npos) << missing.output;
}

// generate writes a map that check passes, the same with -o as on standard output; a bad
// recipe is a usage error with its reason.
TEST_F(MapTool, GeneratedMapsPassTheCheck) {
    const std::string file = (directory / "gen.cfg").string();
    const std::string recipe = "generate --width 20 --height 12 --seed 5 --walls 0.3 --spawns 3 --symmetry rotate";
    ASSERT_EQ(Run(recipe + " -o " + file).exitCode, 0);
    const SToolRun printed = Run(recipe);
    EXPECT_EQ(printed.exitCode, 0);
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed.output, written);
    const SToolRun check = Run("check " + file);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("20 x 12, id 6, 3 blue and 3 red spawn points, no problems"), std::string::npos) << check.output;

    const struct {
        const char* arguments;
        const char* reason;
    } bad[] = {
        {"generate --width 3", "width and height must be from 5 to 1024"},
        {"generate --walls lots", "cannot read --walls lots"},
        {"generate --symmetry spiral", "cannot read --symmetry spiral"},
        {"generate --seed", "--seed needs a value"},
        {"generate --colour red", "unknown option --colour"},
    };
    for (const auto& c : bad) {
        const SToolRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    }
    const SToolRun help = Run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("default 0.2"), std::string::npos);
}

}  // namespace

// varnok-map, run as a program on map files written by the test: reports and maps on
// standard output, usage errors on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Program.h"
#include "TempDir.h"

namespace {

using VK::TestSupport::SRunResult;

// Each test gets its own temporary folder. Write puts files in it, and Run starts the program
// named by MAP_TOOL and captures its exit code, standard output and standard error.
class MapTool : public ::testing::Test {
protected:
    // The returned full path is the prefix the tool puts before each report line, so expected text
    // is built from it.
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = (directory / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    SRunResult Run(const std::vector<std::string>& arguments) {
        return VK::TestSupport::RunProgram(VK::TestSupport::Program(MAP_TOOL, arguments));
    }

    // dir is declared before directory and members are built in declaration order, so the folder
    // exists before its path is taken.
    const VK::TestSupport::TempDir dir{"varnok-map-test"};
    const std::filesystem::path directory{dir.Path()};
};

// In the expected preview a wall X shows as '#', floor stays '.' and spawns keep their letters,
// one line per row.
TEST_F(MapTool, AGoodMapPassesWithAPreview) {
    const std::string path = Write("good.cfg", "Width 5\nHeight 3\nId 7\nX X X X X\nB . . . R\nX X X X X\n");
    const SRunResult run = Run({"check", path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, path + ": 5 x 3, id 7, 1 blue and 1 red spawn points, no problems\n#####\nB...R\n#####\n");
    EXPECT_EQ(run.errors, "");
}

TEST_F(MapTool, ProblemsComeWithFileAndLineAndFailTheRun) {
    // Line 5 is one cell short, so the host reads line 6 into row 1 and loses its red spawn:
    // the problems and the preview show the map as a match would play it.
    const std::string bad = Write("bad.cfg", "Width 4\nHeight 3\nId 1\nB . . .\n. . .\nR Q . .\nX X X X\n");
    const std::string good = Write("good.cfg", "Width 2\nHeight 1\nId 1\nB R\n");
    // The good file comes first. Its clean summary must still appear, but the run exits 1 because
    // the second file fails.
    const SRunResult run = Run({"check", good, bad});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.output.find(good + ": 2 x 1, id 1, 1 blue and 1 red spawn points, no problems\n"), std::string::npos);
    // Each problem carries the path and the file line it came from.
    EXPECT_NE(run.output.find(bad + ":5: row 1 has 3 cells; Width is 4"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(bad + ":6: row 2, cell 1: \"Q\" is not a cell"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(bad + ":7: the grid has 4 rows; Height is 3"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(bad + ":4: no red spawn point"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("B...\n....\n####\n"), std::string::npos) << run.output;
}

// Each case is a map text and the message expected after its path. A null message means the map
// must pass with exit 0.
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
    // Every case rewrites the same case.cfg, so each run reads only the current map.
    for (const auto& c : cases) {
        const std::string path = Write("case.cfg", c.map);
        const SRunResult run = Run({"check", path});
        EXPECT_EQ(run.exitCode, c.expected ? 1 : 0) << c.map << run.output;
        EXPECT_EQ(run.errors, "") << c.map;
        if (c.expected) {
            EXPECT_NE(run.output.find(path + c.expected), std::string::npos) << c.map << run.output;
        }
    }
}

TEST_F(MapTool, UsageAndUnreadableFiles) {
    // No arguments, an unknown command, and check without files all exit 2 with nothing on
    // standard output.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"inspect", "x"}, {"check"}}) {
        const SRunResult usage = Run(arguments);
        EXPECT_EQ(usage.exitCode, 2) << arguments.size();
        EXPECT_EQ(usage.output, "") << arguments.size();
        EXPECT_TRUE(usage.errors.starts_with("usage: varnok-map check FILE...\n")) << usage.errors;
    }
    // A missing file and a folder are not usage errors. They are reported on standard output as
    // unreadable maps, and the run exits 1.
    const SRunResult missing = Run({"check", (directory / "none.cfg").string(), directory.string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.errors, "");
    EXPECT_NE(missing.output.find("none.cfg:1: not a map"), std::string::npos) << missing.output;
}

// generate writes a map that check passes, the same with -o as on standard output; a bad
// recipe is a usage error with its reason, a file that cannot be written one line.
TEST_F(MapTool, GeneratedMapsPassTheCheck) {
    const std::string file = (directory / "gen.cfg").string();
    const std::vector<std::string> recipe = {"generate", "--width", "20",       "--height", "12",         "--seed", "5",
                                             "--walls",  "0.3",     "--spawns", "3",        "--symmetry", "rotate"};
    std::vector<std::string> intoFile = recipe;
    // With -o the map must go only to the file and nothing to standard output.
    intoFile.insert(intoFile.end(), {"-o", file});
    const SRunResult written = Run(intoFile);
    ASSERT_EQ(written.exitCode, 0) << written.errors;
    EXPECT_EQ(written.output, "");
    const SRunResult printed = Run(recipe);
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_EQ(printed.errors, "");
    std::ifstream in(file, std::ios::binary);
    const std::string inFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file's bytes must equal what the same recipe printed without -o.
    EXPECT_EQ(printed.output, inFile);
    // The generated file must pass check with the recipe's size and three spawn points per team.
    const SRunResult check = Run({"check", file});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("20 x 12, id 6, 3 blue and 3 red spawn points, no problems"), std::string::npos)
        << check.output;

    // Each case lists its arguments, the expected exit code and the start of the message after
    // "varnok-map: ". A width of 3 is refused by the generator (exit 2), and an unwritable path
    // exits 1.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* reason;
    } bad[] = {
        {{"generate", "--width", "3"}, 2, "width and height must be from 5 to 1024"},
        {{"generate", "--walls", "lots"}, 2, "cannot read --walls lots"},
        {{"generate", "--symmetry", "spiral"}, 2, "cannot read --symmetry spiral"},
        {{"generate", "--seed"}, 2, "--seed needs a value"},
        {{"generate", "--colour", "red"}, 2, "unknown option --colour"},
        {{"generate", "-o", (directory / "no" / "such" / "folder.cfg").string()}, 1, "cannot write"},
    };
    for (const auto& c : bad) {
        const SRunResult run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.reason;
        EXPECT_EQ(run.output, "") << c.reason;
        EXPECT_TRUE(run.errors.starts_with(std::string("varnok-map: ") + c.reason)) << run.errors;
    }
    // --help alone prints the usage text, with its defaults, to standard output and exits 0.
    const SRunResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("default 0.2"), std::string::npos);
    EXPECT_EQ(help.errors, "");
}

}  // namespace

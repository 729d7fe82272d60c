// Whole matches of four ninja-bots against four starter bots, run by the real Varnok in a
// temporary arena with a renderer that draws nothing. With GameRandom 0 and GameSharedTime 0
// a match is the same on every run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct SMatchResult {
    int status = -1;
    std::string output;
};

class CTempArena {
public:
    CTempArena(const std::string& map, const std::string& rule) {
        std::string pattern = (fs::temp_directory_path() / "zephrel-match-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
        EXPECT_FALSE(folder.empty());
        const fs::path arena = ARENA_SOURCE_DIR;
        fs::create_directories(folder / "Renderers");
        fs::create_directories(folder / "Bots");
        fs::copy(arena / "Rules", folder / "Rules");
        fs::copy(arena / "Maps", folder / "Maps");
        fs::copy_file(NULL_RENDERER_PATH, folder / "Renderers" / "NullRenderer.so");
        for (int i = 1; i <= 4; ++i) {
            fs::copy_file(ZEPHREL_PATH, folder / "Bots" / ("ninja-" + std::to_string(i) + ".so"));
            fs::copy_file(STARTER_PATH, folder / "Bots" / ("starter-" + std::to_string(i) + ".so"));
        }
        std::ofstream config(folder / "config.cfg");
        config << "GameSharedTime 0\nGameRenderingSpeed 0\nGameRandom 0\n"
               << "Renderers Renderers\nRenderer NullRenderer\nRules Rules\nRule " << rule << "\n"
               << "Bots Bots\nMaps Maps\nMap " << map << "\n";
    }
    ~CTempArena() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    // A match that never ends is cut off and fails the test.
    SMatchResult Run() const {
        const std::string command = "cd '" + folder.string() + "' && exec timeout 60 '" VARNOK_PATH "' </dev/null 2>&1";
        SMatchResult result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return result;
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
        const int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

private:
    fs::path folder;
};

// The "GAME OVER" line when it is the last thing the match printed (only the closing
// prompt may follow it), else empty.
std::string Result(const std::string& output) {
    const size_t at = output.rfind("GAME OVER");
    if (at == std::string::npos) return {};
    const size_t end = output.find('\n', at);
    std::string rest = end == std::string::npos ? std::string() : output.substr(end);
    std::erase(rest, '\n');
    if (!rest.empty() && rest != "Press <return> to exit") return {};
    return output.substr(at, end - at);
}

struct SMatchCase {
    const char* map;
    const char* rule;
};

void PrintTo(const SMatchCase& c, std::ostream* out) { *out << c.map << " with " << c.rule << " rules"; }

class ArenaMatch : public testing::TestWithParam<SMatchCase> {};

TEST_P(ArenaMatch, EndsByItselfWithAResult) {
    CTempArena arena(GetParam().map, GetParam().rule);
    const SMatchResult match = arena.Run();
    ASSERT_EQ(match.status, 0) << "124 means the match did not end in time\n" << match.output;
    EXPECT_NE(match.output.find(std::string("Using map : Maps/") + GetParam().map + ".cfg"), std::string::npos);
    const std::string result = Result(match.output);
    EXPECT_TRUE(result == "GAME OVER - BLUE TEAM WIN" || result == "GAME OVER - RED TEAM WIN" ||
                result == "GAME OVER - TIE")
        << match.output;
    // Every bot joined and was placed: none was turned away for want of a spawn point.
    EXPECT_NE(match.output.find("Bots list  : 00 01 02 03 04 05 06 07 \n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Maps, ArenaMatch,
                         testing::Values(SMatchCase{"duel", "default"}, SMatchCase{"courtyard", "default"},
                                         SMatchCase{"fortress", "default"}, SMatchCase{"duel", "fast"},
                                         SMatchCase{"courtyard", "fast"}, SMatchCase{"fortress", "fast"}),
                         [](const testing::TestParamInfo<SMatchCase>& info) {
                             return std::string(info.param.map) + "_" + info.param.rule;
                         });

TEST(ArenaMatch, SameInputsPlayTheSameMatch) {
    CTempArena first("courtyard", "default");
    CTempArena second("courtyard", "default");
    const SMatchResult a = first.Run();
    const SMatchResult b = second.Run();
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.output, b.output);
    EXPECT_FALSE(Result(a.output).empty());
}

}  // namespace

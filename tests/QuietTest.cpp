// The Quiet renderer: a headless match prints the host's lines and nothing else, and its
// bots play the match they would play with a renderer that draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Arena.h"

namespace VK {
namespace {

using TestSupport::Arena;

TEST(Quiet, HeadlessMatchPrintsOnlyTheHostsLines) {
    Arena quiet, recorded;
    for (Arena* arena : {&quiet, &recorded}) {
        TestSupport::AddStandoff(*arena, "3");
        arena->Write("config.cfg", TestSupport::ReadFile(arena->Path() + "/config.cfg") + "Renderer Quiet\n");
    }
    quiet.AddSilentRenderer("R/Quiet.so");
    const auto run = quiet.Run();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Using renderer : R/Quiet.so\n"), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with("\nCycle limit reached\n\nGAME OVER - TIE\n\nPress <return> to exit\n"));
    EXPECT_TRUE(run.errors.empty());
    // The bots see the same match as with a renderer that draws.
    ASSERT_EQ(recorded.Run().exitCode, 0);
    auto botLines = [](const std::vector<std::string>& trace) {
        std::vector<std::string> lines;
        for (const auto& line : trace)
            if (line.rfind("R: ", 0) != 0) lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(botLines(quiet.Trace()), botLines(recorded.Trace()));
}

}  // namespace
}  // namespace VK

// Whole matches of the real Varnok shown by the shipped Lumivane: with a display (a virtual
// X server) the match is drawn and ends with its result; without one the renderer says so
// once on standard error and the match still ends with its result.
#include "Arena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using VK::TestSupport::Arena;

// A duel the red bot wins: it turns, steps, and fires until the blue one is dead.
void Duel(Arena& arena) {
    arena.Write("config.cfg", "Renderers R\nRules Ru\nBots B\nMaps M\nGameRandom 0\n"
                              "GameSharedTime 0\nGameRenderingSpeed 0\n");
    arena.Copy(LUMIVANE_PATH, "R/Lumivane.so");
    for (const char* folder : {"Data/Texture", "tuk/shader"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(ARENA_DIRECTORY) / folder)) {
            arena.Copy(entry.path().string(),
                       std::string(folder) + "/" + entry.path().filename().string());
        }
    }
    arena.Write("Ru/x.cfg", "GrenadeDamage 3\nGrenadeArea 1\nGrenadeDuration 2\nBulletDamage 3\n"
                            "BotLife 5\nBotGrenades 1\nChat 1\n");
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 42\nB . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\nWAIT\nWAIT\nWAIT\n");
    arena.AddBot("B/b.so", "B 1024 bob\nMOVE 0 0 -1 0\nFIRE\nFIRE\n");
}

const char* const RESULT = "GAME OVER - RED TEAM WIN\n\nPress <return> to exit\n";

TEST(LumivaneMatch, WithADisplayTheMatchIsDrawnToItsResult) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run this case under xvfb-run";
    Arena arena;
    Duel(arena);
    const auto result = arena.Run("\n", 60);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.output.ends_with(RESULT)) << result.output;
    EXPECT_EQ(result.errors, "");
}

TEST(LumivaneMatch, WithoutADisplayOneMessageAndTheResult) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Arena arena;
    Duel(arena);
    const auto result = arena.Run("\n", 60);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.output.ends_with(RESULT)) << result.output;
    EXPECT_EQ(result.errors, "TUK Library: Can't initialize OpenGL 3.3 interface.\n");
}

}  // namespace

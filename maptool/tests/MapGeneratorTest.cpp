// Generated maps: read back by the host's own reader and checker, fair under their
// symmetry, repeatable, different for different seeds; bad recipes refused.
#include <gtest/gtest.h>

#include <set>

#include "Exchange.h"
#include "MapGenerator.h"
#include "setup/MapCheck.h"
#include "setup/MapFileReader.h"
#include "TempDir.h"

namespace VK::MapGen {
namespace {

// The text goes through a temporary file so that the host's reader and checker see it exactly as
// they would see a map on disk. map is null when reading failed, and problems gets the checker's
// list either way.
std::unique_ptr<SMap> ReadBack(const std::string& text, std::vector<SMapProblem>& problems) {
    const TestSupport::TempDir dir("varnok-mapgen");
    dir.Write("map.cfg", text);
    auto map = ReadMapFile(dir / "map.cfg");
    problems = CheckMap(dir / "map.cfg", map.get());
    return map;
}

TEST(MapGenerator, FairPlayableMapsAcrossRecipes) {
    // Fields are in SRecipe order: width, height, seed, walls, spawns, symmetry.
    const SRecipe recipes[] = {
        {32, 24, 1, 0.2, 4, ESymmetry::Mirror},
        {31, 17, 7, 0.35, 3, ESymmetry::Rotate},
        {5, 5, 3, 0.6, 1, ESymmetry::Mirror},     // smallest, densest
        {64, 9, 99, 0.6, 12, ESymmetry::Rotate},  // dense walls: later tries thin them
        {200, 150, 4000000000u, 0.25, 40, ESymmetry::Mirror},
    };
    for (const SRecipe& r : recipes) {
        std::string error;
        const auto text = Generate(r, error);
        ASSERT_TRUE(text) << error;
        std::vector<SMapProblem> problems;
        const auto map = ReadBack(*text, problems);
        ASSERT_TRUE(map) << r.width << "x" << r.height;
        for (const auto& p : problems) ADD_FAILURE() << r.width << "x" << r.height << ": " << p.text;
        EXPECT_EQ(map->width, r.width);
        EXPECT_EQ(map->height, r.height);
        ASSERT_EQ(map->blueSpawns.size(), static_cast<size_t>(r.spawns));
        ASSERT_EQ(map->redSpawns.size(), static_cast<size_t>(r.spawns));
        // Walls to walls, blue spawns to red spawns.
        std::set<std::pair<int32_t, int32_t>> red;
        for (const auto& s : map->redSpawns) red.insert({s.x, s.y});
        for (const auto& s : map->blueSpawns) {
            // The image of a blue spawn: Mirror flips x only, Rotate flips both. For example, (3,
            // 5) in a 32 x 24 map maps to (28, 5) under Mirror and to (28, 18) under Rotate.
            const int32_t x = r.width - 1 - s.x, y = r.symmetry == ESymmetry::Mirror ? s.y : r.height - 1 - s.y;
            EXPECT_TRUE(red.count({x, y})) << s.x << "," << s.y;
        }
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) {
                const int32_t ix = r.width - 1 - x, iy = r.symmetry == ESymmetry::Mirror ? y : r.height - 1 - y;
                // Only wallness is compared cell by cell, because a spawn cell's image carries the
                // other team's flag.
                ASSERT_EQ(map->cells[static_cast<size_t>(y * r.width + x)] == CELL_WALL,
                          map->cells[static_cast<size_t>(iy * r.width + ix)] == CELL_WALL)
                    << x << "," << y;
            }
    }
}

// Each of 30 seeds is generated twice: both results must match byte for byte, and the set must
// hold 30 different maps.
TEST(MapGenerator, SameRecipeSameBytesOtherSeedOtherMap) {
    std::set<std::string> maps;
    std::string error;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SRecipe recipe{24, 16, seed, 0.2, 3, ESymmetry::Mirror};
        const auto once = Generate(recipe, error), again = Generate(recipe, error);
        ASSERT_TRUE(once && again) << error;
        EXPECT_EQ(*once, *again);
        maps.insert(*once);
    }
    EXPECT_EQ(maps.size(), 30u);
    // The symmetry is part of the recipe.
    EXPECT_NE(*Generate({24, 16, 1, 0.2, 3, ESymmetry::Mirror}, error), *Generate({24, 16, 1, 0.2, 3, ESymmetry::Rotate}, error));
}

// Each bad recipe must give no map and a non-empty reason.
TEST(MapGenerator, BadRecipesAreRefusedWithAReason) {
    const SRecipe bad[] = {
        {4, 24, 1, 0.2, 4, ESymmetry::Mirror},      // too narrow
        {32, 2000, 1, 0.2, 4, ESymmetry::Mirror},   // too high
        {32, 24, 1, 0.7, 4, ESymmetry::Mirror},     // too many walls
        {32, 24, 1, -0.1, 4, ESymmetry::Mirror},
        {32, 24, 1, 0.2, 0, ESymmetry::Mirror},     // nobody
        {6, 6, 1, 0.2, 5, ESymmetry::Mirror},       // no room for the spawns
    };
    for (const SRecipe& r : bad) {
        std::string error;
        EXPECT_FALSE(Generate(r, error)) << r.width << "x" << r.height;
        EXPECT_FALSE(error.empty());
    }
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ParseSize("32x24", w, h));
    EXPECT_EQ(w, 32);
    // ParseSize must reject a lone number, a missing side, a third side, a side below 5, a
    // negative side and an inner space.
    for (const char* text : {"32", "x24", "32x", "32x24x2", "3x24", "-5x10", "32 x24"}) EXPECT_FALSE(ParseSize(text, w, h)) << text;
}

}  // namespace
}  // namespace VK::MapGen

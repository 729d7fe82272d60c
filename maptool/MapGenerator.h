// Maps generated from a seed: fair (the two teams' halves are images of each other under a
// mirror or a half-turn: walls to walls, blue spawns to red spawns), playable (every spawn
// point reaches an enemy spawn) and repeatable (the same recipe gives the same bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VK::MapGen {

enum class ESymmetry { Mirror, Rotate };

struct SRecipe {
    int32_t width = 32;
    int32_t height = 24;
    uint32_t seed = 1;
    double walls = 0.2;   // share of the inner cells that are walls, before the border
    int32_t spawns = 4;   // per team
    ESymmetry symmetry = ESymmetry::Mirror;
};

constexpr int32_t minSide = 5, maxSide = 1024;
constexpr double maxWalls = 0.6;
constexpr int32_t maxSpawns = 256;

// The recipe's problem in one line; empty when it can be made.
std::string CheckRecipe(const SRecipe& recipe);

// The map file's text; none (with `error`) when the recipe is bad or no playable map came of
// it in many tries.
std::optional<std::string> Generate(const SRecipe& recipe, std::string& error);

// "32x24" into width and height; false when it is not two sides in range.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height);

}  // namespace VK::MapGen

#include "Fingerprint.h"

#include <cstdio>

#include "game/Game.h"

namespace VK {

namespace {

// The finaliser of splitmix64.
uint64_t Scramble(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

uint64_t Pack(int32_t high, int32_t low) { return uint64_t{static_cast<uint32_t>(high)} << 32 | static_cast<uint32_t>(low); }

}  // namespace

void CMatchFingerprint::Mix(uint64_t value) { hash = Scramble(hash ^ Scramble(value + 0x9e3779b97f4a7c15)); }

void CMatchFingerprint::Add(const CGame& game) {
    // Bots and grenades each hashed alone and summed: the sum does not depend on their
    // order and needs no sorting, and a repeated one still counts twice.
    uint64_t bots = 0, grenades = 0;
    for (const auto& bot : game.Bots())
        bots += Scramble(Pack(bot->team, bot->x) ^ Scramble(Pack(bot->y, bot->facingX) ^
                                                             Scramble(Pack(bot->facingY, bot->life) ^ Scramble(static_cast<uint32_t>(bot->grenadesLeft)))));
    for (const SGrenade& grenade : game.Grenades())
        grenades += Scramble(Pack(grenade.x, grenade.y) ^ Scramble(static_cast<uint32_t>(grenade.age)));
    Mix(static_cast<uint64_t>(game.Cycle()));
    Mix(bots);
    Mix(grenades);
}

std::string CMatchFingerprint::Text() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace VK

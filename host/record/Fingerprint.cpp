/*
 * Folds each cycle's game state into a running 64-bit hash, one Mix per value: the cycle, the bot
 * count and each bot's seven fields, then the grenade count and each grenade's three fields. Both
 * lists are copied into reused vectors and sorted first, so list order never changes the hash.
 */
#include "Fingerprint.h"

#include <algorithm>
#include <cstdio>

#include "../game/Game.h"

namespace VK {

void CMatchFingerprint::Mix(uint64_t value) {
    // The finaliser of splitmix64 over the running hash and the value.
    uint64_t z = hash ^ (value + 0x9e3779b97f4a7c15 + (hash << 6) + (hash >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    hash = z ^ (z >> 31);
}

void CMatchFingerprint::Add(const CGame& game) {
    bots.clear();
    for (const auto& bot : game.Bots())
        bots.push_back({bot->team, bot->x, bot->y, bot->facingX, bot->facingY, bot->life, bot->grenadesLeft});
    std::sort(bots.begin(), bots.end());
    grenades.clear();
    for (const SGrenade& grenade : game.Grenades()) grenades.push_back({grenade.x, grenade.y, grenade.age});
    std::sort(grenades.begin(), grenades.end());
    Mix(static_cast<uint64_t>(game.Cycle()));
    Mix(bots.size());
    for (const auto& bot : bots)
        for (int32_t value : bot) Mix(static_cast<uint32_t>(value));
    Mix(grenades.size());
    for (const auto& grenade : grenades)
        for (int32_t value : grenade) Mix(static_cast<uint32_t>(value));
}

std::string CMatchFingerprint::Text() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace VK

// CMatchFingerprint: a 64-bit hash of the states a match went through (every bot's team,
// cell, facing, life and grenades and every grenade on the map, after every cycle), so that
// two matches that played out the same way can be told from two that differ whatever their
// seeds. Bots are taken in sorted order: which of two identical bots moved first does not
// change what happened.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VK {

class CGame;

class CMatchFingerprint {
public:
    // After each cycle.
    void Add(const CGame& game);
    // 16 lowercase hexadecimal digits.
    std::string Text() const;

private:
    void Mix(uint64_t value);

    uint64_t hash = 0x6a09e667f3bcc908;
    std::vector<std::array<int32_t, 7>> bots;  // reused: no allocation per cycle
    std::vector<std::array<int32_t, 3>> grenades;
};

}  // namespace VK

// The seven numbers that govern a match. Is not: the rules file reader (setup/RulesFileReader.h).
#pragma once

#include <cstdint>

namespace VK {

// Field order is the order of BOT_RULES' arguments.
struct SRules {
    int32_t grenadeDamage = -1;
    int32_t grenadeArea = -1;
    int32_t grenadeDuration = -1;
    int32_t bulletDamage = -1;
    int32_t botLife = -1;
    int32_t botGrenades = -1;
    int32_t chat = -1;
};

}  // namespace VK

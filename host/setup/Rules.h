// The seven numbers that govern a match, read from a rules file.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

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

// Lists the ".cfg" files under directory, prefers one whose path holds name, and reports
// the choice and its values on standard output. Null when no file is complete.
std::unique_ptr<SRules> DetectRules(const std::string& directory, const std::string& name);

// Reads one rules file; null unless all seven keys are present with values of 0 or more.
std::unique_ptr<SRules> LoadRules(const std::string& path);

// The seven report lines, " - label : value", flushed one by one.
void PrintRules(std::ostream& out, const SRules& rules);

}  // namespace VK

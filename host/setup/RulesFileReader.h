// Reading rules files and reporting the rules chosen.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "game/Rules.h"

namespace VK {

// Lists the ".cfg" files under directory, prefers one whose path holds name, and reports
// the choice and its values on standard output. Null when no file is complete.
std::unique_ptr<SRules> DetectRules(const std::string& directory, const std::string& name);

// Reads one rules file; null unless all seven keys are present with values of 0 or more.
std::unique_ptr<SRules> ReadRulesFile(const std::string& path);

// The seven report lines, " - label : value", flushed one by one.
void PrintRules(std::ostream& out, const SRules& rules);

}  // namespace VK

// The checks a plan.json passes before any of it is used: a plan folder may come from
// anyone, so every field an attacker could set is held to its type and bounds.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace VK::Tournament {

// True when `root` is a plan every field of which is in bounds; else false with `error`
// naming the first field that is not ("matchTimeout must be a whole number from 1 to 86400").
bool CheckPlanJson(const nlohmann::json& root, std::string& error);

}  // namespace VK::Tournament

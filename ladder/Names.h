// Names that users choose (users, bots, workers) and the few other words a request may
// carry, checked before they reach anything else.
#pragma once

#include <string_view>

namespace VK::Ladder {

// [A-Za-z0-9_-]{1,32}
bool IsValidName(std::string_view name);

}  // namespace VK::Ladder

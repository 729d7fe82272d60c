// The hint for a config.cfg key that set nothing: a misspelt key is told apart from a known
// one (the table of ConfigKeys.h) and the nearest known key suggested.
#pragma once

#include <string>
#include <string_view>

namespace VK {

bool IsKnownConfigKey(std::string_view key);

// The known key closest to a misspelt one; empty when none is close enough to suggest.
std::string NearestConfigKey(std::string_view key);

}  // namespace VK

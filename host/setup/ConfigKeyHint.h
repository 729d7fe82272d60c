// The hint for a config.cfg key that set nothing: a misspelt key is told apart from a known
// one (the table of ConfigKeys.h) and the nearest known key suggested.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace VK::Diag {

bool IsKnownConfigKey(std::string_view key);

// The known key closest to a misspelt one; empty when none is close enough to suggest.
std::string NearestConfigKey(std::string_view key);

// Says on standard error why a config.cfg pair that set nothing was ignored: an unknown
// (probably misspelt) key, or a key swallowed by a line without a space above it. Remarks
// ("# ..."), known keys and empty keys say nothing.
void ReportIgnoredConfigKey(const std::string& file, int64_t line, const std::string& key);

}  // namespace VK::Diag

// gzip of a whole text, for answers that are made once and sent many times (the ladder).
#pragma once

#include <optional>
#include <string>

namespace VK::Ladder {

// None when zlib fails.
std::optional<std::string> Gzip(const std::string& text);

}  // namespace VK::Ladder

// Text from a plug-in or a file made safe for one line of a terminal.
#pragma once

#include <cstddef>
#include <string>

namespace VK::Tools {

// Control bytes become '?', and more than `limit` bytes are cut with "...".
std::string Printable(const std::string& text, size_t limit = 80);

}  // namespace VK::Tools

// The loaders read files by path, so each fuzz input is written to one scratch file first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VK::Fuzz {

// Writes the input to this process's scratch file and returns its path.
const std::string& WriteInput(const uint8_t* data, size_t size);

}  // namespace VK::Fuzz

// SHA-256 of a file, for pinning a plan's entrants to the libraries it was made with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace VK::Tournament {

// 64 lowercase hexadecimal digits; none when the file cannot be read.
std::optional<std::string> FileSha256(const std::filesystem::path& file);

}  // namespace VK::Tournament

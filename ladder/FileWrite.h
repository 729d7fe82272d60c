// Whole files written so that a reader (or a restart after a kill) sees the old file or the
// new one, never part: a temporary beside the target, written, flushed, renamed, and the
// folder flushed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace VK::Ladder {

// False with `error` (errno's words, "No space left on device" on a full disk).
bool WriteDurably(const std::filesystem::path& file, std::string_view bytes, std::string& error);

// None when the file is missing, no regular file, or longer than `limit`.
std::optional<std::string> ReadFileBounded(const std::filesystem::path& file, size_t limit);

}  // namespace VK::Ladder

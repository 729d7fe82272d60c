// A replay with the lines bots printed left out, or kept only for some of the bots: every
// other record is written back as it was, so the match replays and verifies the same.
// Bots' output is for their owners; the replay anyone may download carries none of it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace VK::Ladder {

// `keep(file)` says whether the lines of the bot loaded from `file` stay. None, with
// `error`, for bytes that are no readable replay; `scratch` is a folder for the writer's file.
std::optional<std::string> FilterBotLines(const std::string& replay,
                                          const std::function<bool(const std::string&)>& keep,
                                          const std::string& scratch, std::string& error);

}  // namespace VK::Ladder

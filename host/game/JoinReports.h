// One line on standard error for each bot the match start turns away: a bot that answered
// BOT_JOIN with no team, and a bot left without a spawn point. Standard output is untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VK {

// A bot whose answer to BOT_JOIN was not command BOT_JOIN with a team code.
void ReportRejectedJoin(const std::string& file, int32_t command, int32_t team, const std::string& text);

// A bot that joined a team whose spawn points were all taken (or that has none).
void ReportNoSpawn(const std::string& name, const std::string& file, int32_t team, size_t teamSpawns);

}  // namespace VK

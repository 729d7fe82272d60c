/*
 * Formats the start's rejection lines on standard error, each naming the bot and its file and
 * saying how to fix the answer or the map.
 */
#include "JoinReports.h"

#include <iostream>

#include "Exchange.h"
#include "tools/Printable.h"

namespace VK {

using Tools::Printable;

void ReportRejectedJoin(const std::string& file, int32_t command, int32_t team, const std::string& text) {
    std::cerr << "bot \"" << Printable(text) << "\" (" << file << ") rejected at BOT_JOIN: it answered command " << command
              << " with team " << team << "; a valid answer is command " << BOT_JOIN << " (BOT_JOIN) with args[1] "
              << TEAM_BLUE << " (TEAM_BLUE) or " << TEAM_RED << " (TEAM_RED) and its name in text\n";
}

void ReportNoSpawn(const std::string& name, const std::string& file, int32_t team, size_t teamSpawns) {
    // An empty file is left out of the line; the spawn letter is 'B' for blue and 'R' for any
    // other team.
    std::cerr << "bot " << Printable(name) << (file.empty() ? "" : " (" + file + ")") << " left out: no free "
              << (team == TEAM_BLUE ? "blue" : "red") << " spawn point (the map has " << teamSpawns
              << ", each taken by an earlier bot); add a \"" << (team == TEAM_BLUE ? 'B' : 'R') << "\" cell to the map\n";
}

}  // namespace VK

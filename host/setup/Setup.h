// Match setup: turns config.cfg into a started match, reporting every step on standard
// output. The match itself never reads a file or a directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/Game.h"
#include "Plugins.h"

namespace VK {

// Reads the configuration, loads renderer, rules, bots and map, shuffles the bots and
// starts the match. Null, after saying which piece is missing, when one is.
std::unique_ptr<CGame> CreateGame(const std::string& configPath);

// The renderer whose path names `name`, else the first one that loads; null if none.
std::unique_ptr<CRenderer> DetectRenderer(const std::string& directory, const std::string& name);

// Every bot library under directory, in listing order.
std::vector<std::unique_ptr<CBot>> DetectBots(const std::string& directory,
                                              const Sandbox::SSandboxSettings& sandbox = {});

// Appends every bot library under directory (none when it is empty), each to play for
// `team` whatever it answers at BOT_JOIN.
void AddTeamBots(std::vector<std::unique_ptr<CBot>>& bots, const std::string& directory, int32_t team,
                 const Sandbox::SSandboxSettings& sandbox);

// Reorders the bots by draws of the host random generator.
void ShuffleBots(std::vector<std::unique_ptr<CBot>>& bots);

// Plug-in libraries are the paths holding this, anywhere but at their start.
inline constexpr const char* pluginExtension = ".so";

}  // namespace VK

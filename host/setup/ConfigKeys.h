// Every key config.cfg knows, declared once: its name, how its value is read and checked,
// the setting it fills, and one line on what it is for. The setup applies a configuration
// by this table, the unknown-key hint suggests from it, and the tournament writes match
// configurations with its names. Adding a plain key touches the table, the setting it
// fills, and the code that uses the setting.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "game/GameSetup.h"

namespace VK {

// The text settings of config.cfg: where the setup looks for plug-ins, rules and maps, and
// which it prefers. The match never sees them.
struct SConfigTexts {
    std::string renderers, renderer, rules, rule, bots, maps, map;
    std::string blueBots, redBots;  // bots that play for that team whatever they answer
};

// What a configuration fills.
struct SConfigTarget {
    SGameSettings& settings;
    SConfigTexts& texts;
};

// The keys by which code outside the table names one.
enum class EConfigKey {
    gameSharedTime, gameRenderingSpeed, gameRandom,
    renderers, renderer, rules, rule, bots, maps, map,
    // extensions
    gameSeed, gameCycleLimit, gameReplay, gameResult, botSandbox, botTimeLimit, botMemoryLimit,
    blueBots, redBots, botLogs, gameStopRequest, botAppendFiles,
};

struct SConfigKey {
    EConfigKey key;
    const char* name;
    // Reads and checks the value and fills the setting; a value it refuses is said on
    // standard error and leaves a setting as the key's reader decides.
    void (*apply)(const SConfigKey& key, const std::string& value, SConfigTarget& target);
    const char* description;
};

// The table, in the order of EConfigKey.
std::span<const SConfigKey> ConfigKeys();
// The entry of the key named `name` (exact spelling); null for none.
const SConfigKey* FindConfigKey(std::string_view name);
// The key's name as config.cfg spells it.
const char* ConfigKeyName(EConfigKey key);
// "Name value\n", a line of a configuration file.
std::string ConfigLine(EConfigKey key, const std::string& value);

}  // namespace VK

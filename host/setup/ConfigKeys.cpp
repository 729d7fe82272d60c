/*
 * Holds the single table of config keys, each pairing a name with an apply function that parses
 * the value and writes one field of the target settings or texts. Numeric keys go through small
 * readers: PositiveSetting keeps the current value on anything below 1, while ReadSeed and
 * ReadCycleLimit accept only a bare unsigned decimal within range. A compile-time check ties each
 * entry's position to its EConfigKey value, which lets ConfigKeyName index the table directly,
 * while FindConfigKey searches it by exact name.
 */
#include "ConfigKeys.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <limits>

#include "KeyValueReader.h"

namespace VK {

namespace {

// A limit of at least 1; anything else keeps the value in effect, said on standard error.
uint32_t PositiveSetting(const SConfigKey& key, const std::string& value, uint32_t current) {
    // ConvertNumber reads the leading digits and clamps, so "5ms" gives 5, while "0", "-3" or
    // "abc" fall through to the warning.
    const int32_t number = ConvertNumber(value);
    if (number >= 1) return static_cast<uint32_t>(number);
    std::cerr << key.name << " must be 1 or more; keeping " << current << "\n";
    return current;
}

// A whole decimal number without sign, blanks around it allowed; false for anything else.
bool ParseCount(const std::string& value, uint64_t& number) {
    // Space, tab and CR are trimmed here, since from_chars takes no leading blank or sign: " 42\r"
    // is accepted, "+42" and "4 2" are not.
    const size_t first = value.find_first_not_of(" \t\r");
    const size_t last = value.find_last_not_of(" \t\r");
    // A value of only blanks has nothing to parse and is refused; when a first non-blank exists, a
    // last one does too.
    if (first == std::string::npos) return false;
    const char* begin = value.data() + first;
    const char* end = value.data() + last + 1;
    // from_chars reports an error for digits beyond 64 bits, and stop == end refuses any text left
    // inside the trimmed span.
    const auto [stop, error] = std::from_chars(begin, end, number);
    return error == std::errc() && stop == end;
}

// 0..4294967295: true and `seed` set; otherwise one line on standard error and false.
bool ReadSeed(const SConfigKey& key, const std::string& value, uint32_t& seed) {
    uint64_t number = 0;
    // Reading into 64 bits lets a value such as 4294967296 be recognised as too large and refused,
    // instead of wrapping.
    if (!ParseCount(value, number) || number > std::numeric_limits<uint32_t>::max()) {
        std::cerr << key.name << " " << value << " is not a number from 0 to 4294967295: ignored\n";
        return false;
    }
    seed = static_cast<uint32_t>(number);
    return true;
}

// N >= 0 (0: no limit); otherwise one line on standard error and 0.
int64_t ReadCycleLimit(const SConfigKey& key, const std::string& value) {
    uint64_t number = 0;
    // The upper bound keeps the cast to int64_t from turning a huge count negative. A refused
    // value gives 0, meaning no limit, rather than keeping an earlier value.
    if (!ParseCount(value, number) || number > uint64_t{std::numeric_limits<int64_t>::max()}) {
        std::cerr << key.name << " " << value << " is not a number of cycles: no limit\n";
        return 0;
    }
    return static_cast<int64_t>(number);
}

using T = SConfigTarget;
using K = SConfigKey;
using V = std::string;

// Keep in step with the README's table of keys. The order is the unknown-key hint's choice
// between two keys equally near.
constexpr SConfigKey table[] = {
    {EConfigKey::gameSharedTime, "GameSharedTime",
     [](const K&, const V& v, T& t) { t.settings.sharedTime = ConvertBool(v); },
     "1: the side that has spent less time in its bots' calls gets extra turns"},
    {EConfigKey::gameRenderingSpeed, "GameRenderingSpeed",
     [](const K&, const V& v, T& t) { t.settings.renderingSpeed = ConvertNumber(v); },
     "0 draws every frame request, N every (N+1)-th, -N every request N times"},
    {EConfigKey::gameRandom, "GameRandom", [](const K&, const V& v, T& t) { t.settings.randomSeed = ConvertBool(v); },
     "1: the random generator is seeded from the clock"},
    {EConfigKey::renderers, "Renderers", [](const K&, const V& v, T& t) { t.texts.renderers = v; },
     "where renderer libraries are looked for"},
    {EConfigKey::renderer, "Renderer", [](const K&, const V& v, T& t) { t.texts.renderer = v; },
     "the renderer whose path holds this name (else the first that loads)"},
    {EConfigKey::rules, "Rules", [](const K&, const V& v, T& t) { t.texts.rules = v; },
     "where rules files are looked for"},
    {EConfigKey::rule, "Rule", [](const K&, const V& v, T& t) { t.texts.rule = v; },
     "the rules file whose path holds this name"},
    {EConfigKey::bots, "Bots", [](const K&, const V& v, T& t) { t.texts.bots = v; },
     "every bot library found here (and below) plays"},
    {EConfigKey::maps, "Maps", [](const K&, const V& v, T& t) { t.texts.maps = v; },
     "where map files are looked for"},
    {EConfigKey::map, "Map", [](const K&, const V& v, T& t) { t.texts.map = v; },
     "the map file whose path holds this name (else the last one)"},
    {EConfigKey::gameSeed, "GameSeed",
     [](const K& k, const V& v, T& t) { t.settings.seedGiven = ReadSeed(k, v, t.settings.seed); },
     "the generator's seed before the bots are shuffled"},
    {EConfigKey::gameCycleLimit, "GameCycleLimit",
     [](const K& k, const V& v, T& t) { t.settings.cycleLimit = ReadCycleLimit(k, v); },
     "after N cycles with both teams in play the match ends in a tie; 0: no limit"},
    {EConfigKey::gameReplay, "GameReplay", [](const K&, const V& v, T& t) { t.settings.replayPath = v; },
     "the replay file of the match, written as it goes"},
    {EConfigKey::gameResult, "GameResult", [](const K&, const V& v, T& t) { t.settings.resultPath = v; },
     "a JSON summary of the match written at its end"},
    {EConfigKey::botSandbox, "BotSandbox",
     [](const K&, const V& v, T& t) { t.settings.sandbox.enabled = ConvertBool(v); },
     "1: every bot library runs in a process of its own"},
    {EConfigKey::botTimeLimit, "BotTimeLimit",
     [](const K& k, const V& v, T& t) {
         // The current value is passed in, so a refused value leaves whatever was in effect before
         // this line.
         t.settings.sandbox.timeLimitMs = PositiveSetting(k, v, t.settings.sandbox.timeLimitMs);
     },
     "with BotSandbox 1: wall-clock bound of one bot call, in milliseconds"},
    {EConfigKey::botMemoryLimit, "BotMemoryLimit",
     [](const K& k, const V& v, T& t) {
         t.settings.sandbox.memoryLimitMb = PositiveSetting(k, v, t.settings.sandbox.memoryLimitMb);
     },
     "with BotSandbox 1: address space of one bot process, in megabytes"},
    {EConfigKey::blueBots, "BlueBots", [](const K&, const V& v, T& t) { t.texts.blueBots = v; },
     "bot libraries here play for blue whatever team they answer"},
    {EConfigKey::redBots, "RedBots", [](const K&, const V& v, T& t) { t.texts.redBots = v; },
     "bot libraries here play for red whatever team they answer"},
    {EConfigKey::botLogs, "BotLogs", [](const K&, const V& v, T& t) { t.settings.botLogs = v; },
     "the folder where each bot's output during its calls is logged"},
    {EConfigKey::gameStopRequest, "GameStopRequest",
     [](const K&, const V& v, T& t) { t.settings.stopRequest = ConvertBool(v); },
     "1: SIGTERM ends the match between bot calls, its result marked stopped"},
};

// Entry i is the key EConfigKey(i): ConfigKeyName looks names up by position.
constexpr bool InEnumOrder() {
    // Checks every position against its key, then the table's length against gameStopRequest, the
    // last key listed; it runs only at compile time through the static_assert.
    for (size_t i = 0; i < std::size(table); ++i)
        if (table[i].key != static_cast<EConfigKey>(i)) return false;
    return std::size(table) == static_cast<size_t>(EConfigKey::gameStopRequest) + 1;
}
static_assert(InEnumOrder(), "the key table must list every EConfigKey once, in enum order");

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const SConfigKey> ConfigKeys() { return table; }

const SConfigKey* FindConfigKey(std::string_view name) {
    // A linear scan with an exact, case-sensitive comparison.
    const auto found = std::find_if(std::begin(table), std::end(table), [&](const SConfigKey& key) { return name == key.name; });
    return found == std::end(table) ? nullptr : found;
}

// Direct indexing relies on the enum-order check above.
const char* ConfigKeyName(EConfigKey key) { return table[static_cast<size_t>(key)].name; }

// For example, gameSeed with "42" gives "GameSeed 42\n", which the key-value reader splits at the
// first space.
std::string ConfigLine(EConfigKey key, const std::string& value) {
    return std::string(ConfigKeyName(key)) + " " + value + "\n";
}

}  // namespace VK

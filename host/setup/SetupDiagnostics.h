// The setup's lines on standard error, one for each mistake that used to pass in silence: a
// plug-in that does not load or lacks its export, a name from config.cfg that matched no
// file, a config.cfg key that set nothing, the problems of the chosen map, and the bots the
// match start turns away. Standard output is untouched.
// Is not: finding the mistakes (ConfigKeyHint.h, MapCheck.h), nor the reports of a match
// under way (a crash or hang in a plug-in call: diag/CallGuard.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Map.h"
#include "game/MatchObserver.h"

namespace VK {

// After a failed CreateBot/CreateRenderer of path: the loader's message, or that the
// export is missing (naming a C++-mangled form of it when the library has one).
void ReportPluginFailure(const std::string& path, const std::string& exportName);

// After a bot's sandbox helper failed to start or to load the bot: `error` (why it was left
// out), else `loadError` (the loader's message), else as ReportPluginFailure.
void ReportSandboxedBotFailure(const std::string& path, const std::string& error, const std::string& loadError);

// After choosing among candidates by the config.cfg setting `key` = name: says so when the
// file used is not one the name matched (no match, or the match did not load).
void ReportChoice(const std::string& key, const std::string& name, const std::string& used,
                  const std::vector<std::string>& candidates);

// Why a config.cfg pair that set nothing was ignored: an unknown (probably misspelt) key, or
// a key swallowed by a line without a space above it. Remarks ("# ..."), known keys and
// empty keys say nothing.
void ReportIgnoredConfigKey(const std::string& file, int64_t line, const std::string& key);

// The problems of the chosen map file (`map` is what was read of it; null: not a map).
void ReportMapProblems(const std::string& path, const SMap* map);

// Joins the match's observers at setup: a line on the match's reports (CGame::Reports) for
// each bot the match start turns away.
class CJoinReports final : public IMatchObserver {
public:
    // A bot whose answer to BOT_JOIN was not command BOT_JOIN with a team code, or whose
    // call threw or failed.
    void JoinRejected(const CGame& game, const CBot& bot) override;
    // Remembers whether the last bot call threw, which JoinRejected needs to know.
    void BotCalled(const CGame& game, const CBot& bot, uint64_t charge, bool threw) override;
    // A bot that joined a team whose spawn points were all taken (or that has none).
    void NoSpawnLeft(const CGame& game, const CBot& bot, size_t teamSpawns) override;

private:
    const CBot* threwLast = nullptr;  // the bot whose call just threw or failed
};

}  // namespace VK

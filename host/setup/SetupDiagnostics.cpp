/*
 * Explains on standard error why a setup step could not use a file: a plug-in that fails to load
 * or lacks its entry, a sandboxed bot's failure, a configured name that was not used, an ignored
 * config key, and the map's problems. CJoinReports watches the match, remembering whether the last
 * bot call threw so that JoinRejected can tell a failed call from a wrong answer, and writes to
 * the game's reports.
 */
#include "SetupDiagnostics.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "Candidates.h"
#include "ConfigKeyHint.h"
#include "Exchange.h"
#include "MapCheck.h"
#include "game/Game.h"
#include "tools/DLL.h"
#include "tools/ElfSymbols.h"
#include "tools/Printable.h"
#include "tools/TerminalText.h"

namespace VK {

using Tools::Printable;
using Tools::TerminalText;

void ReportPluginFailure(const std::string& path, const std::string& exportName) {
    // Any export name other than "update" is reported as a renderer.
    const char* kind = exportName == "update" ? "bot library " : "renderer library ";
    const std::string& error = Tools::CDLL::LastLoadError();
    // A load error means the library never opened, so no symbols are looked up.
    if (!error.empty()) {
        std::cerr << kind << TerminalText(path) << " could not be loaded: " << TerminalText(error) << "\n";
        return;
    }
    std::cerr << kind << TerminalText(path) << " does not export \"" << exportName << "\"";
    const std::vector<std::string> symbols = Tools::ExportedSymbols(path);
    // g++ names int update(SExchange*) _Z6updateP9SExchange; Rust and others mangle alike.
    const auto mangled = std::find_if(symbols.begin(), symbols.end(), [&](const std::string& symbol) {
        // With "update" this looks for "6update" in names beginning "_Z", as in
        // _Z6updateP9SExchange.
        return symbol.rfind("_Z", 0) == 0 &&
               symbol.find(std::to_string(exportName.size()) + exportName) != std::string::npos;
    });
    if (mangled != symbols.end())
        std::cerr << ", only the C++ name " << TerminalText(*mangled)
                  << ": declare it extern \"C\" (include Exchange.h before defining it)\n";
    else
        std::cerr << ": define int " << exportName
                  << "(SExchange*) with C linkage (extern \"C\" in C++) and default visibility\n";
}

void ReportSandboxedBotFailure(const std::string& path, const std::string& error, const std::string& loadError) {
    // The same lines as for a library the host fails to load itself.
    const char* kind = IsPythonBotFile(path) ? "bot file " : "bot library ";
    // This line alone is flushed with std::endl.
    if (!error.empty()) std::cerr << kind << TerminalText(path) << " left out: " << TerminalText(error) << std::endl;
    else if (!loadError.empty())
        std::cerr << kind << TerminalText(path) << " could not be loaded: " << TerminalText(loadError) << "\n";
    else ReportPluginFailure(path, "update");
}

void ReportChoice(const std::string& key, const std::string& name, const std::string& used,
                  const std::vector<std::string>& candidates) {
    // Silent when no name was configured, nothing was chosen, or the chosen path matches the name.
    if (name.empty() || used.empty() || OccursPastStart(used, name)) return;
    std::cerr << "config.cfg: " << key << " \"" << name << "\" ";
    const auto named = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const std::string& path) { return OccursPastStart(path, name); });
    // Otherwise a matching candidate exists but failed, so the first such candidate is named.
    if (named == candidates.end()) std::cerr << "matches no file";
    else std::cerr << "matches " << *named << ", which could not be used";
    std::cerr << "; using " << used << " instead (available:";
    for (const std::string& path : candidates) std::cerr << " " << StemOf(path);
    std::cerr << ")\n";
}

void ReportIgnoredConfigKey(const std::string& file, int64_t line, const std::string& key) {
    // A key holds a line feed when the line before it had no space: the key "Foo\nGameSeed" gives
    // own "GameSeed".
    const size_t lastFeed = key.rfind('\n');
    const std::string own = lastFeed == std::string::npos ? key : key.substr(lastFeed + 1);
    if (lastFeed != std::string::npos && IsKnownConfigKey(own)) {
        std::cerr << file << " line " << line << ": " << own
                  << " is ignored: the line above it has no space, so it became part of the key"
                     " (add a value to that line or remove it)\n";
        return;
    }
    // Also silent for comments, empty keys, known keys, and joined keys whose last part is
    // unknown.
    if (lastFeed != std::string::npos || key.empty() || key[0] == '#' || IsKnownConfigKey(key)) return;
    std::cerr << file << " line " << line << ": unknown key \"" << key << "\" is ignored";
    const std::string nearest = NearestConfigKey(key);
    if (!nearest.empty()) std::cerr << "; did you mean \"" << nearest << "\"?";
    std::cerr << "\n";
}

void ReportMapProblems(const std::string& path, const SMap* map) {
    // For a file that is no map, setup's "Could not load map" on standard output says only
    // that: the line here says why.
    PrintMapProblems(std::cerr, path, CheckMap(path, map), 20);
}

void CJoinReports::BotCalled(const CGame&, const CBot& bot, uint64_t, bool threw) {
    // Only the latest call is kept, so a throw is forgotten after any later call.
    threwLast = threw ? &bot : nullptr;
}

void CJoinReports::JoinRejected(const CGame& game, const CBot& bot) {
    // Compared by address: it means this bot's own last call threw.
    if (threwLast == &bot) {
        // The record holds the failure's message by now, not the bot's answer: the bot goes
        // by its file's name, as in a crash report before it joined.
        game.Reports() << "bot " << Printable(StemOf(bot.file)) << " (" << bot.file << ") rejected at BOT_JOIN: its "
                       << (bot.failureReason.empty() ? "update threw an exception"
                                                     : "call failed (" + bot.failureReason + ")")
                       << ", which leaves no valid answer\n";
        return;
    }
    const SExchange& answer = game.Exchange();
    // strnlen keeps the read inside the text buffer even when the bot left no terminating zero.
    const std::string text(answer.text, strnlen(answer.text, EXCHANGE_TEXT_SIZE - 1));
    game.Reports() << "bot \"" << Printable(text) << "\" (" << bot.file
                   << ") rejected at BOT_JOIN: it answered command " << answer.command << " with team "
                   << answer.args[1] << "; a valid answer is command " << BOT_JOIN << " (BOT_JOIN) with args[1] "
                   << TEAM_BLUE << " (TEAM_BLUE) or " << TEAM_RED << " (TEAM_RED) and its name in text\n";
}

void CJoinReports::NoSpawnLeft(const CGame& game, const CBot& bot, size_t teamSpawns) {
    // Any team other than TEAM_BLUE is reported as red.
    const bool blue = bot.team == TEAM_BLUE;
    const char* team = blue ? "blue" : "red";
    game.Reports() << "bot " << Printable(bot.name) << (bot.file.empty() ? "" : " (" + bot.file + ")")
                   << " left out: no free " << team << " spawn point (the map has " << teamSpawns
                   << ", each taken by an earlier bot): " << team << " has more bots than " << team
                   << " spawn points; take a " << team << " bot out, let one play " << (blue ? "red" : "blue") << " ("
                   << (blue ? "RedBots" : "BlueBots") << " folder), or add a \"" << (blue ? 'B' : 'R')
                   << "\" cell to the map (the shuffle picks who is left out, the same every run unless GameSeed "
                      "changes it)\n";
}

}  // namespace VK

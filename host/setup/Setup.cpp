#include "Setup.h"

#include <algorithm>
#include <iostream>

#include "Candidates.h"
#include "ConfigKeyHint.h"
#include "ConfigKeys.h"
#include "Map.h"
#include "RecordReader.h"
#include "Rules.h"
#include "SetupDiagnostics.h"
#include "diag/BotLogs.h"
#include "game/Random.h"
#include "record/Recording.h"

namespace VK {

namespace {

SConfigTexts ReadConfig(const std::string& path, SGameSettings& settings) {
    std::cout << "\nLoad configuration file...\n";
    SConfigTexts texts;
    CRecordReader reader(path);
    if (!reader.IsOpen()) std::cout << "Could not read " << path << "\n";
    std::string key, value;
    SConfigTarget target{settings, texts};
    while (reader.ReadRecord(key, value)) {
        if (const SConfigKey* known = FindConfigKey(key)) {
            known->apply(*known, value, target);
            std::cout << " - " << key << " : " << value << "\n";
        } else {
            Diag::ReportIgnoredConfigKey(path, reader.Line() + (reader.AtEnd() ? 1 : 0), key);
        }
    }
    if (reader.Overflowed()) std::cout << "Stopped reading " << path << " at a line longer than 1023 characters\n";
    return texts;
}

void PrintIds(const char* label, const std::vector<std::unique_ptr<CBot>>& bots) {
    std::cout << label;
    for (const auto& bot : bots) std::cout << (bot->id < 10 ? "0" : "") << bot->id << " ";
    std::cout << "\n";
}

}  // namespace

std::unique_ptr<CRenderer> DetectRenderer(const std::string& directory, const std::string& name) {
    std::cout << "\nDetecting renderers...\n";
    const std::vector<std::string> candidates = ListCandidates(directory, pluginExtension);
    const std::string* chosen = nullptr;
    std::vector<std::string> reported;
    const auto load = [&](const std::string& path) {
        auto loaded = CreateRenderer(path);
        // The fallback pass tries the named candidates again: say why each failed only once.
        if (!loaded && std::find(reported.begin(), reported.end(), path) == reported.end()) {
            reported.push_back(path);
            Diag::ReportPluginFailure(path, "render");
        }
        return loaded;
    };
    auto renderer = LoadPreferred<CRenderer>(candidates, name, load, chosen);
    if (!renderer) return nullptr;
    Diag::ReportChoice(ConfigKeyName(EConfigKey::renderer), name, *chosen, candidates);
    std::cout << "\nUsing renderer : " << *chosen << "\n";
    return renderer;
}

namespace {

// A Python bot always runs in a process of its own, so that no two share an interpreter.
// Starting the interpreter and numpy is no call of the match: it gets more time than one.
Sandbox::SSandboxSettings PythonBotSettings(Sandbox::SSandboxSettings settings) {
    settings.enabled = true;
    settings.loadTimeLimitMs = std::max<uint32_t>(settings.timeLimitMs, 10000);
    return settings;
}

// One bot file as the configuration asks: in process or in a sandbox of its own.
std::unique_ptr<CBot> LoadBot(const std::string& path, const Sandbox::SSandboxSettings& sandbox) {
    if (IsPythonBotFile(path)) return CreateSandboxedBot(path, PythonBotSettings(sandbox));
    auto bot = sandbox.enabled ? CreateSandboxedBot(path, sandbox) : CreateBot(path);
    if (!bot && !sandbox.enabled) Diag::ReportPluginFailure(path, "update");  // the helper reports its own
    return bot;
}

}  // namespace

std::vector<std::unique_ptr<CBot>> DetectBots(const std::string& directory, const Sandbox::SSandboxSettings& sandbox) {
    std::cout << "\nDetecting bots...\n";
    std::vector<std::unique_ptr<CBot>> bots;
    for (const std::string& path : ListBotCandidates(directory, pluginExtension))
        if (auto bot = LoadBot(path, sandbox)) bots.push_back(std::move(bot));
    return bots;
}

void AddTeamBots(std::vector<std::unique_ptr<CBot>>& bots, const std::string& directory, int32_t team,
                 const Sandbox::SSandboxSettings& sandbox) {
    if (directory.empty()) return;
    std::cout << "\nDetecting " << (team == TEAM_BLUE ? "blue" : "red") << " team bots...\n";
    for (const std::string& path : ListBotCandidates(directory, pluginExtension)) {
        if (auto bot = LoadBot(path, sandbox)) {
            bot->forcedTeam = team;
            bots.push_back(std::move(bot));
        }
    }
}

void ShuffleBots(std::vector<std::unique_ptr<CBot>>& bots) {
    std::vector<std::unique_ptr<CBot>> shuffled;
    while (!bots.empty()) {
        const size_t r = static_cast<size_t>(NextRandom()) % bots.size();
        shuffled.push_back(std::move(bots[r]));
        bots.erase(bots.begin() + static_cast<ptrdiff_t>(r));
    }
    bots = std::move(shuffled);
}

namespace {

// A setup that stops: the line on standard output, then a match that is never started, so
// its observers hear of the failure and the plug-ins loaded so far are told and unloaded.
std::unique_ptr<CGame> FailSetup(SGameSetup& setup, const char* line) {
    std::cout << line << "\n";
    setup.error = line;
    CGame unplayed(std::move(setup));
    return nullptr;
}

}  // namespace

std::unique_ptr<CGame> CreateGame(const std::string& configPath) {
    SGameSetup setup;
    const SConfigTexts config = ReadConfig(configPath, setup.settings);
    PrepareRecording(setup, ConfigKeyName(EConfigKey::gameResult), ConfigKeyName(EConfigKey::gameReplay));
    const auto capture = Diag::AttachBotLogs(setup);

    setup.renderer = DetectRenderer(config.renderers, config.renderer);
    if (!setup.renderer) return FailSetup(setup, "Could not find renderers");
    setup.rules = DetectRules(config.rules, config.rule);
    if (!setup.rules) return FailSetup(setup, "Could not find rules");

    const Sandbox::SSandboxSettings& sandbox = setup.settings.sandbox;
    setup.bots = DetectBots(config.bots, sandbox);
    AddTeamBots(setup.bots, config.blueBots, TEAM_BLUE, sandbox);
    AddTeamBots(setup.bots, config.redBots, TEAM_RED, sandbox);
    Diag::CaptureHostBotOutput(setup.bots, capture);
    std::cout << "\n";
    PrintIds("Bots list  : ", setup.bots);
    ShuffleBots(setup.bots);
    PrintIds("Randomized : ", setup.bots);
    if (setup.bots.size() < 2) return FailSetup(setup, "Could not detect enough bots");

    setup.map = LoadMap(config.maps, config.map);
    if (!setup.map) return FailSetup(setup, "Could not load map");
    auto game = std::make_unique<CGame>(std::move(setup));
    game->Start();
    return game;
}

}  // namespace VK

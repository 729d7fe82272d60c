#include "Setup.h"

#include <algorithm>
#include <iostream>

#include "diag/BotLogs.h"
#include "setup/ConfigKeys.h"
#include "setup/SetupDiagnostics.h"
#include "game/Random.h"
#include "record/Recording.h"
#include "Candidates.h"
#include "Map.h"
#include "RecordReader.h"
#include "Rules.h"

namespace VK {

namespace {

// The text settings of config.cfg; the others go straight into the match.
struct SConfigTexts {
    std::string renderers, renderer, rules, rule, bots, maps, map;
    std::string blueBots, redBots;  // bots that play for that team whatever they answer
};

// A limit of at least 1; anything else keeps the value in effect, said on standard error.
uint32_t PositiveSetting(const std::string& key, const std::string& value, uint32_t current) {
    const int32_t number = ConvertNumber(value);
    if (number >= 1) return static_cast<uint32_t>(number);
    std::cerr << key << " must be 1 or more; keeping " << current << "\n";
    return current;
}

bool ApplyConfigRecord(const std::string& key, const std::string& value, SGameSettings& settings, SConfigTexts& texts) {
    if (key == "GameSharedTime") settings.sharedTime = ConvertBool(value);
    else if (key == "GameRenderingSpeed") settings.renderingSpeed = ConvertNumber(value);
    else if (key == "GameRandom") settings.randomSeed = ConvertBool(value);
    else if (key == "GameSeed") settings.seedGiven = ReadSeedSetting(value, settings.seed);
    else if (key == "GameCycleLimit") settings.cycleLimit = ReadCycleLimitSetting(value);
    else if (key == "GameReplay") settings.replayPath = value;
    else if (key == "GameResult") settings.resultPath = value;
    else if (key == "Renderers") texts.renderers = value;
    else if (key == "Renderer") texts.renderer = value;
    else if (key == "Rules") texts.rules = value;
    else if (key == "Rule") texts.rule = value;
    else if (key == "Bots") texts.bots = value;
    else if (key == "Maps") texts.maps = value;
    else if (key == "Map") texts.map = value;
    else if (key == "BotSandbox") settings.sandbox.enabled = ConvertBool(value);
    else if (key == "BotTimeLimit")
        settings.sandbox.timeLimitMs = PositiveSetting(key, value, settings.sandbox.timeLimitMs);
    else if (key == "BotMemoryLimit")
        settings.sandbox.memoryLimitMb = PositiveSetting(key, value, settings.sandbox.memoryLimitMb);
    else if (key == "BlueBots") texts.blueBots = value;
    else if (key == "RedBots") texts.redBots = value;
    else if (key == "BotLogs") settings.botLogs = value;
    else return false;
    return true;
}

SConfigTexts ReadConfig(const std::string& path, SGameSettings& settings) {
    std::cout << "\nLoad configuration file...\n";
    SConfigTexts texts;
    CRecordReader reader(path);
    if (!reader.IsOpen()) std::cout << "Could not read " << path << "\n";
    std::string key, value;
    while (reader.ReadRecord(key, value)) {
        if (ApplyConfigRecord(key, value, settings, texts)) std::cout << " - " << key << " : " << value << "\n";
        else Diag::ReportIgnoredConfigKey(path, reader.Line() + (reader.AtEnd() ? 1 : 0), key);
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
    Diag::ReportChoice("Renderer", name, *chosen, candidates);
    std::cout << "\nUsing renderer : " << *chosen << "\n";
    return renderer;
}

namespace {

// One bot file as the configuration asks: in process or in a sandbox of its own.
std::unique_ptr<CBot> LoadBot(const std::string& path, const Sandbox::SSandboxSettings& sandbox) {
    auto bot = sandbox.enabled ? CreateSandboxedBot(path, sandbox) : CreateBot(path);
    if (!bot && !sandbox.enabled) Diag::ReportPluginFailure(path, "update");  // the helper reports its own
    return bot;
}

}  // namespace

std::vector<std::unique_ptr<CBot>> DetectBots(const std::string& directory, const Sandbox::SSandboxSettings& sandbox) {
    std::cout << "\nDetecting bots...\n";
    std::vector<std::unique_ptr<CBot>> bots;
    for (const std::string& path : ListCandidates(directory, pluginExtension))
        if (auto bot = LoadBot(path, sandbox)) bots.push_back(std::move(bot));
    return bots;
}

void AddTeamBots(std::vector<std::unique_ptr<CBot>>& bots, const std::string& directory, int32_t team,
                 const Sandbox::SSandboxSettings& sandbox) {
    if (directory.empty()) return;
    std::cout << "\nDetecting " << (team == TEAM_BLUE ? "blue" : "red") << " team bots...\n";
    for (const std::string& path : ListCandidates(directory, pluginExtension)) {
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
    PrepareRecording(setup);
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

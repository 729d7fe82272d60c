#include "Setup.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <thread>

#include "Candidates.h"
#include "ConfigKeys.h"
#include "KeyValueReader.h"
#include "MapFileReader.h"
#include "MatchSeed.h"
#include "RulesFileReader.h"
#include "SetupDiagnostics.h"
#include "diag/BotLogs.h"
#include "game/Random.h"
#include "record/Recording.h"

namespace VK {

namespace {

SConfigTexts ReadConfig(const std::string& path, SGameSettings& settings) {
    std::cout << "\nLoad configuration file...\n";
    SConfigTexts texts;
    CKeyValueReader reader(path);
    if (!reader.IsOpen()) std::cout << "Could not read " << path << "\n";
    std::string key, value;
    SConfigTarget target{settings, texts};
    while (reader.ReadKeyValue(key, value)) {
        if (const SConfigKey* known = FindConfigKey(key)) {
            known->apply(*known, value, target);
            std::cout << " - " << key << " : " << value << "\n";
        } else {
            ReportIgnoredConfigKey(path, reader.Line() + (reader.AtEnd() ? 1 : 0), key);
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
            ReportPluginFailure(path, "render");
        }
        return loaded;
    };
    auto renderer = LoadPreferred<CRenderer>(candidates, name, load, chosen);
    if (!renderer) return nullptr;
    ReportChoice(ConfigKeyName(EConfigKey::renderer), name, *chosen, candidates);
    std::cout << "\nUsing renderer : " << *chosen << "\n";
    return renderer;
}

namespace {

// Starting a helper (and for a Python bot the interpreter and numpy) is no call of the
// match: it gets more time than one, which a loaded machine may need.
Sandbox::SSandboxSettings LoadingSettings(Sandbox::SSandboxSettings settings) {
    settings.loadTimeLimitMs = std::max<uint32_t>(settings.timeLimitMs, 10000);
    return settings;
}

// A Python bot always runs in a process of its own, so that no two share an interpreter.
Sandbox::SSandboxSettings PythonBotSettings(Sandbox::SSandboxSettings settings) {
    settings.enabled = true;
    return LoadingSettings(settings);
}

// One bot file as the configuration asks: in the host, or in a sandbox of its own whose
// helper may be started before the bot is taken.
struct SBotFile {
    std::string path;
    std::optional<Sandbox::SSandboxSettings> sandbox;  // none: in the host
    std::optional<SStartedBot> started;
};

SBotFile PlanBot(const std::string& path, const Sandbox::SSandboxSettings& sandbox) {
    if (IsPythonBotFile(path)) return {path, PythonBotSettings(sandbox), std::nullopt};
    if (sandbox.enabled) return {path, LoadingSettings(sandbox), std::nullopt};
    return {path, std::nullopt, std::nullopt};
}

void StartBot(SBotFile& file) {
    if (file.sandbox && !file.started) file.started = StartSandboxedBot(file.path, *file.sandbox);
}

std::unique_ptr<CBot> LoadBot(SBotFile& file) {
    StartBot(file);
    if (file.started) return FinishSandboxedBot(std::move(*file.started));  // the helper reports its own
    auto bot = CreateBot(file.path);
    if (!bot) ReportPluginFailure(file.path, "update");
    return bot;
}

constexpr int32_t anyTeam = 0;  // the Bots folder: its bots choose their team

struct SBotFolder {
    std::string directory;
    int32_t team = anyTeam;
    std::vector<std::string> paths;
    std::vector<SBotFile> files;
};

// How many sandbox helpers load at once: a few per core, so that interpreters starting
// side by side do not each take many times their own time.
size_t HelpersLoadingAtOnce() {
    return std::clamp<size_t>(2 * std::thread::hardware_concurrency(), 2, 16);
}

// The bot files of the folders, each with its team (anyTeam: the Bots folder). Sandbox
// helpers are started ahead of the bot being waited for, across the folders, so that
// several load at the same time; each folder is still reported and its bots taken in order,
// so that the host's output and the bots' ids are those of one loaded after another.
std::vector<std::unique_ptr<CBot>> LoadBots(const std::vector<std::pair<std::string, int32_t>>& folderTeams,
                                            const Sandbox::SSandboxSettings& sandbox) {
    std::vector<SBotFolder> folders(folderTeams.size());
    std::vector<SBotFile*> queue;
    for (size_t i = 0; i < folders.size(); ++i) {
        SBotFolder& folder = folders[i];
        folder.directory = folderTeams[i].first;
        folder.team = folderTeams[i].second;
        if (folder.team != anyTeam && folder.directory.empty()) continue;
        folder.paths = FindBotCandidates(folder.directory, pluginExtension);
        for (const std::string& path : folder.paths) folder.files.push_back(PlanBot(path, sandbox));
        for (SBotFile& file : folder.files) queue.push_back(&file);
    }
    const size_t ahead = HelpersLoadingAtOnce();
    size_t taken = 0;
    std::vector<std::unique_ptr<CBot>> bots;
    for (SBotFolder& folder : folders) {
        if (folder.team == anyTeam) std::cout << "\nDetecting bots...\n";
        else if (folder.directory.empty()) continue;
        else std::cout << "\nDetecting " << (folder.team == TEAM_BLUE ? "blue" : "red") << " team bots...\n";
        ReportCandidates(folder.paths);
        for (SBotFile& file : folder.files) {
            for (size_t next = taken; next < std::min(queue.size(), taken + ahead); ++next) StartBot(*queue[next]);
            ++taken;
            if (auto bot = LoadBot(file)) {
                if (folder.team != anyTeam) bot->forcedTeam = folder.team;
                bots.push_back(std::move(bot));
            }
        }
    }
    return bots;
}

}  // namespace

std::vector<std::unique_ptr<CBot>> DetectBots(const std::string& directory, const Sandbox::SSandboxSettings& sandbox) {
    return LoadBots({{directory, anyTeam}}, sandbox);
}

void AddTeamBots(std::vector<std::unique_ptr<CBot>>& bots, const std::string& directory, int32_t team,
                 const Sandbox::SSandboxSettings& sandbox) {
    for (auto& bot : LoadBots({{directory, team}}, sandbox)) bots.push_back(std::move(bot));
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
    SeedBeforeShuffle(setup.settings);
    AttachRecorders(setup, ConfigKeyName(EConfigKey::gameResult), ConfigKeyName(EConfigKey::gameReplay));
    const auto capture = Diag::AttachBotLogs(setup, ConfigKeyName(EConfigKey::botLogs));

    setup.renderer = DetectRenderer(config.renderers, config.renderer);
    if (!setup.renderer) return FailSetup(setup, "Could not find renderers");
    setup.rules = DetectRules(config.rules, config.rule);
    if (!setup.rules) return FailSetup(setup, "Could not find rules");

    const Sandbox::SSandboxSettings& sandbox = setup.settings.sandbox;
    setup.bots = LoadBots({{config.bots, anyTeam}, {config.blueBots, TEAM_BLUE}, {config.redBots, TEAM_RED}}, sandbox);
    Diag::CaptureHostBotOutput(setup.bots, capture);
    std::cout << "\n";
    PrintIds("Bots list  : ", setup.bots);
    ShuffleBots(setup.bots);
    PrintIds("Randomized : ", setup.bots);
    if (setup.bots.size() < 2) return FailSetup(setup, "Could not detect enough bots");

    setup.map = DetectMap(config.maps, config.map);
    if (!setup.map) return FailSetup(setup, "Could not load map");
    SeedAtStart(setup.settings);
    setup.observers.push_back(std::make_unique<CJoinReports>());
    auto game = std::make_unique<CGame>(std::move(setup));
    game->Start();
    return game;
}

}  // namespace VK

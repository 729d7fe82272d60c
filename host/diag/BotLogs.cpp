#include "BotLogs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "game/Game.h"
#include "tools/WriteAll.h"

namespace VK::Diag {

namespace {

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CBotLogs::~CBotLogs() {
    for (const auto& [path, descriptor] : logs) ::close(descriptor);
}

bool CBotLogs::Open(const std::string& path, const std::string& keyName) {
    this->keyName = keyName;
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path)) {
        std::cerr << keyName << " " << path << ": not a usable directory (" << (error ? error.message() : "a file is in the way")
                  << "); bot output is not captured\n";
        return false;
    }
    directory = path;
    return true;
}

std::shared_ptr<CHostOutputCapture> AttachBotLogs(SGameSetup& setup, const std::string& keyName) {
    if (setup.settings.botLogs.empty()) return nullptr;
    auto logs = std::make_unique<CBotLogs>();
    if (!logs->Open(setup.settings.botLogs, keyName)) return nullptr;
    auto capture = std::make_shared<CHostOutputCapture>();
    if (!capture->Open()) {
        std::cerr << keyName << " " << setup.settings.botLogs << ": " << std::strerror(errno) << "; bot output is not captured\n";
        return nullptr;
    }
    setup.settings.sandbox.outputCapture = maxCallOutput;
    setup.observers.insert(setup.observers.begin(), std::move(logs));
    return capture;
}

void CBotLogs::BotWrote(const CGame& game, const CBot& bot, std::string_view line) {
    const int log = LogFor(bot);
    if (log < 0) return;
    std::string entry = "cycle " + std::to_string(game.Cycle()) + ": ";
    entry.append(line);
    entry += '\n';
    Tools::WriteAll(log, entry.data(), entry.size());
}

const std::string& CBotLogs::PathOf(const CBot& bot) {
    std::string& path = paths[&bot];
    // A bot of this program has no file: its log goes by the name it takes at joining.
    if (path.empty() || bot.file.empty())
        path = directory + "/" + FileNameOf(bot.file.empty() ? bot.name : bot.file) + ".log";
    return path;
}

void CBotLogs::BotCalling(const CGame& game, const CBot& bot) {
    const std::string& path = PathOf(bot);
    const auto open = logs.find(path);
    SetCrashLog(path.c_str(), open != logs.end() ? open->second : -1, game.Cycle());
}

int CBotLogs::LogFor(const CBot& bot) {
    const std::string& path = PathOf(bot);
    const auto known = logs.find(path);
    if (known != logs.end()) return known->second;
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) std::cerr << keyName << ": cannot write " << path << ": " << std::strerror(errno) << "\n";
    logs.emplace(path, descriptor);
    return descriptor;
}

}  // namespace VK::Diag

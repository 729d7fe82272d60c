// Loading plug-in libraries: a bot or a renderer object per library that binds its entry.
#pragma once

#include <memory>
#include <string>

#include "game/Bot.h"
#include "game/SandboxSettings.h"
#include "sandbox/host/SandboxChannel.h"

namespace VK {

// Loads a bot library and binds "update"; the bot gets the next id. Null, with no id
// used, when the file is no library or exports no "update". Prints nothing.
std::unique_ptr<CBot> CreateBot(const std::string& path);

// The same with BotSandbox 1 (and for every Python bot): the file is loaded by a helper
// process of its own, never by the host. In two steps, so that several helpers load their
// files at the same time: StartSandboxedBot starts the helper and prints nothing;
// FinishSandboxedBot waits until it has loaded. A file that fails while loading is no bot:
// null, with one line on standard error.
struct SStartedBot {
    std::string path;
    bool capturesOutput = false;
    std::unique_ptr<Sandbox::CSandboxChannel> channel;  // null when it could not start
    std::string error, loadError;
};
SStartedBot StartSandboxedBot(const std::string& path, const Sandbox::SSandboxSettings& settings);
std::unique_ptr<CBot> FinishSandboxedBot(SStartedBot started);

// Loads a renderer library and binds "render"; null when that fails. Prints nothing.
std::unique_ptr<CRenderer> CreateRenderer(const std::string& path);

}  // namespace VK

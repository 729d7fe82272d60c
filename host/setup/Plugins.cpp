/*
 * Turns plug-in files into objects the match calls: CreateBot and CreateRenderer load a library in
 * the host and bind its entry, while StartSandboxedBot and FinishSandboxedBot split a sandboxed
 * bot's loading into starting its helper and waiting for it. A failing step returns null; the
 * sandboxed pair alone reports its failure.
 */
#include "Plugins.h"

#include "Candidates.h"
#include "SetupDiagnostics.h"
#include "game/HostBotLink.h"
#include "sandbox/host/SandboxLink.h"
#include "tools/CallWatch.h"

namespace VK {

std::unique_ptr<CBot> CreateBot(const std::string& path) {
    std::unique_ptr<CBot> bot(new CBot());
    if (!bot->Load(path)) return nullptr;
    bot->update = reinterpret_cast<UpdateFunction>(bot->GetSymbol("update"));
    // Returning here destroys the bot, so a library without "update" is unloaded with it.
    if (!bot->update) return nullptr;
    // Taken only once "update" is bound, so a rejected file uses no id.
    bot->id = CBot::TakeNextId();
    bot->file = path;
    bot->link = std::make_unique<CHostBotLink>(bot->update, Tools::NewBotLabel(StemOf(path), path));
    return bot;
}

SStartedBot StartSandboxedBot(const std::string& path, const Sandbox::SSandboxSettings& settings) {
    // In field order: path, capturesOutput, channel, error, loadError.
    SStartedBot started{path, settings.outputCapture > 0, nullptr, "", ""};
    started.channel = Sandbox::CSandboxChannel::Start(path, settings, started.error, started.loadError);
    return started;
}

std::unique_ptr<CBot> FinishSandboxedBot(SStartedBot started) {
    const std::string& path = started.path;
    std::string& error = started.error;
    std::string& loadError = started.loadError;
    auto& channel = started.channel;
    // A helper that started but failed to load is dropped, so both failures reach the same report
    // below.
    if (channel && !channel->AwaitLoaded(error, loadError)) channel.reset();
    if (!channel) {
        ReportSandboxedBotFailure(path, error, loadError);
        return nullptr;
    }
    // The channel moves into the link, leaving started's channel null.
    auto bot = std::make_unique<CBot>(std::make_unique<Sandbox::CSandboxLink>(std::move(channel), started.capturesOutput));
    bot->file = path;
    return bot;
}

std::unique_ptr<CRenderer> CreateRenderer(const std::string& path) {
    std::unique_ptr<CRenderer> renderer(new CRenderer());
    if (!renderer->Load(path)) return nullptr;
    renderer->render = reinterpret_cast<RenderFunction>(renderer->GetSymbol("render"));
    if (!renderer->render) return nullptr;
    renderer->callLabel = Tools::NewRendererLabel(path);
    return renderer;
}

}  // namespace VK

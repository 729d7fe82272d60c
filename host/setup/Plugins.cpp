#include "Plugins.h"

#include "../diag/CallGuard.h"
#include "../diag/SetupDiagnostics.h"

namespace VK {

std::unique_ptr<CBot> CreateBot(const std::string& path) {
    std::unique_ptr<CBot> bot(new CBot());
    if (!bot->Load(path)) return nullptr;
    bot->update = reinterpret_cast<UpdateFunction>(bot->GetSymbol("update"));
    if (!bot->update) return nullptr;
    bot->id = CBot::TakeNextId();
    bot->file = path;
    bot->callLabel = Diag::NewBotLabel(Diag::StemOf(path), path);
    return bot;
}

std::unique_ptr<CRenderer> CreateRenderer(const std::string& path) {
    std::unique_ptr<CRenderer> renderer(new CRenderer());
    if (!renderer->Load(path)) return nullptr;
    renderer->render = reinterpret_cast<RenderFunction>(renderer->GetSymbol("render"));
    if (!renderer->render) return nullptr;
    renderer->callLabel = Diag::NewRendererLabel(path);
    return renderer;
}

}  // namespace VK

// varnok-bot-sandbox-python: a .py file runs in an interpreter of the helper's own.
#include "BotLoad.h"
#include "sandbox/python/PythonBot.h"
#include "tools/PythonBotFile.h"

namespace VK::Sandbox {

UpdateFunction LoadBot(const char* path, Tools::CDLL& library, std::string& loadError) {
    if (IsPythonBotFile(path)) return Python::LoadBot(path, loadError);
    return LoadLibraryBot(path, library, loadError);
}

}  // namespace VK::Sandbox

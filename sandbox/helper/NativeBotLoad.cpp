/*
 * Loads the bot as a shared library and returns its exported update function, or null when loading
 * or lookup fails.
 */
#include "BotLoad.h"

namespace VK::Sandbox {

UpdateFunction LoadLibraryBot(const char* path, Tools::CDLL& library, std::string& loadError) {
    UpdateFunction update = nullptr;
    if (library.Load(path)) update = reinterpret_cast<UpdateFunction>(library.GetSymbol("update"));
    loadError = Tools::CDLL::LastLoadError();
    return update;
}

}  // namespace VK::Sandbox

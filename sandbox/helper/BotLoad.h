// How a helper binds a bot's "update": the native helper opens libraries only, the Python
// helper also starts an interpreter for a .py file. Two programs, so that a C bot's helper
// neither maps nor relocates libpython and what it drags in.
#pragma once

#include <string>

#include "Exchange.h"
#include "tools/DLL.h"

namespace VK::Sandbox {

// The bot's update function, or null with the reason in `loadError`. `library` keeps a
// native bot's library open for the helper's life.
UpdateFunction LoadBot(const char* path, Tools::CDLL& library, std::string& loadError);

// A native library's update function (both helpers load these alike).
UpdateFunction LoadLibraryBot(const char* path, Tools::CDLL& library, std::string& loadError);

}  // namespace VK::Sandbox

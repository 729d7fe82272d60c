// A Python bot in the sandbox helper: the process's one interpreter, the bot file loaded
// as a module once, and its update(x) called for every call of the host. Is: the
// interpreter's start and the call. Is not: containment (the helper has contained itself
// before it loads the bot) or the record's Python view (VarnokModule.h).
#pragma once

#include <string>

#include "Exchange.h"

namespace VK::Sandbox::Python {

// Called once by the helper: starts the interpreter and runs the bot file as a module.
// The bot's update as a function the helper calls like a library's; null when the file
// fails to import or defines no update, with `error` one printable line saying where
// and why ("line 3: SyntaxError: invalid syntax").
// The update function throws std::bad_alloc when the bot ran out of memory and
// CPythonRaised for any other exception, after its traceback went to standard error.
UpdateFunction LoadBot(const std::string& path, std::string& error);

struct CPythonRaised {};

}  // namespace VK::Sandbox::Python

// The system call filter a bot process runs under, installed by the helper as its last step
// before it loads the bot. An allow-list: the calls of sandbox/isolation/Policy.h, and a few
// with conditions on their arguments; anything else fails with EPERM.
#pragma once

#include <string>

namespace VK::Sandbox {

// Installs the filter on this process (no_new_privs must be set). Empty on success, else
// what failed.
std::string FilterCalls();

}  // namespace VK::Sandbox

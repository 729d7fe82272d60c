// Landlock over the bot's file view (sandbox/isolation/FileView.h): a second wall should the
// view ever show more than it means to.
#pragma once

#include <string>

#include "sandbox/isolation/FileView.h"

namespace VK::Sandbox {

// Reading and running anywhere in the view, writing only in the scratch folder and to the
// shared files and devices; no TCP, no signals or abstract sockets beyond the bot. Empty on
// success, else what failed (a kernel without Landlock included).
std::string RestrictFiles(const SFileView& view);

}  // namespace VK::Sandbox

// A helper's environment: the host gives it nothing of its own (but the sanitizers'
// options); the helper names its scratch folder in TMPDIR once it knows it.
#pragma once

#include <string>
#include <vector>

namespace VK::Sandbox {

// Host: the environment the helper starts with, one "NAME=value" each.
std::vector<std::string> HelperEnvironment();

// Helper: TMPDIR names the bot's scratch folder (FileView.h).
void UseScratchFolder(const std::string& scratch);

}  // namespace VK::Sandbox

// The match's recording: the result and replay files, opened at setup so that a path that
// cannot be written is reported before the match, which then runs without it.
#pragma once

#include <string>

namespace VK {

struct SGameSetup;

// Called by the setup right after reading config.cfg: attaches the result and replay
// writers the settings ask for, whose messages name the settings that asked for them.
void AttachRecorders(SGameSetup& setup, const std::string& resultKey, const std::string& replayKey);

}  // namespace VK

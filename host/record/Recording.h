// The match's extension settings that need work before the match starts: the seed (before
// the bot shuffle) and the result and replay files (opened at setup, so that a path that
// cannot be written is reported before the match, which then runs without it).
#pragma once

#include <string>

namespace VK {

struct SGameSetup;

// Called by the setup right after reading config.cfg: seeds the host generator when the
// match has a seed (a recorded match without GameSeed takes the clock's now, so that its
// seed alone repeats it) and attaches the result and replay writers, whose messages name
// the settings that asked for them.
void PrepareRecording(SGameSetup& setup, const std::string& resultKey, const std::string& replayKey);

}  // namespace VK

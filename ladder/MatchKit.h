// A worker plays one job: a folder laid out as a one-match tournament plan (entrants, map,
// rules), played by the tournament's own match code (the real Varnok, sandboxed, its result
// over a pipe), and what the match left read back for the server: outcome, result, replay
// and each side's bot log.
#pragma once

#include <filesystem>
#include <string>

#include "Ladder.h"
#include "Match.h"

namespace VK::Ladder {

// `blueFile`, `redFile`: the entrants' files, hash-checked; `work`: a scratch folder of the
// worker's. Never throws; a match that cannot be prepared is a failed outcome blaming nobody.
SSubmission PlayJob(const SJob& job, const std::filesystem::path& blueFile, const std::filesystem::path& redFile,
                    const std::filesystem::path& work, const Tournament::SProgramFiles& programs);

// What one side's log may keep, all its bots' lines together.
constexpr size_t maxSideLog = 4 << 20;

}  // namespace VK::Ladder

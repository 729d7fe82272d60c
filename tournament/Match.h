// One match of a plan: a fresh working directory with the match's config, the entrants'
// copies in Blue/ and Red/, the map, the rules and the Quiet renderer; the real Varnok run
// there with no input and a wall-clock limit, its bots sandboxed unless the plan says not;
// its result (or its death) read back from the host itself over a pipe, never from a file
// or a line a bot could have written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "HostProcess.h"
#include "Outcome.h"
#include "Plan.h"

namespace VK::Tournament {

// The programs a match needs, found beside varnok-tournament.
struct SProgramFiles {
    std::filesystem::path varnok;    // Varnok
    std::filesystem::path renderer;  // Renderers/Quiet.so
};

SProgramFiles ProgramFilesBeside(const std::filesystem::path& folder);

// DIR/matches/NNNNNN
std::filesystem::path MatchFolder(const std::filesystem::path& planFolder, int64_t index);

// The config.cfg of one match.
std::string MatchConfig(const SPlan& plan, const SMatchSpec& match);

// Plays the match and leaves outcome.json in its folder (written last: its presence means
// the match is finished). Never throws; every failure becomes a failed outcome.
SOutcome PlayMatch(const SPlan& plan, const std::filesystem::path& planFolder, int64_t index, const SProgramFiles& files);

// The outcome a finished match left; none when it has not finished, or when its file is
// damaged (then `problem`, if given, says which file and why).
std::optional<SOutcome> ReadOutcome(const std::filesystem::path& planFolder, int64_t index, std::string* problem = nullptr);

// What a bot's call did to a host in whose process it ran (--sandbox 0), as the host wrote it
// on its result pipe instead of the result: it crashed the host, or it hung when the host
// was asked to stop. `report` is the host's line for it ("bot NAME (FILE) crashed with SIG in
// CALL, cycle N" or "... has not answered CALL for N s (cycle N)"); the side is read from
// FILE's folder (Blue/ or Red/).
struct SBotFault {
    bool hang = false;  // else a crash
    std::string report;
    ESide side = ESide::None;
    std::string reason = {};  // a crash's signal ("SIGSEGV"); empty for a hang
};
// None for anything else (a result, nothing, a damaged document).
std::optional<SBotFault> FindBotFault(const std::string& result);

// An outcome from the result the host wrote; a failed one when it is missing or bad. A side
// with a bot killed at its time limit loses on time.
SOutcome OutcomeFromResultFile(const std::string& text);

// The outcome of one run of the host: its result, or why there is none (it could not start,
// ran out of time, died, or a bot's call took it down). Never a result the host did not
// write. `matchTimeout` is the wall-clock limit it ran under, in seconds.
SOutcome OutcomeOfHostRun(const SHostRun& run, int matchTimeout);

}  // namespace VK::Tournament

// One match of a plan: a fresh working directory with the match's config, the entrants'
// copies in Blue/ and Red/, the map, the rules and the Quiet renderer; the real Varnok run
// there with no input and a wall-clock limit, its bots sandboxed unless the plan says not;
// its result (or its death) read back from the host itself, never from a file a bot could
// have written.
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

// The crash line of a host that died in a bot: "bot NAME (FILE) crashed with SIG in CALL,
// cycle N". The side is read from FILE's folder (Blue/ or Red/).
struct SCrash {
    std::string line;
    ESide side = ESide::None;
};
std::optional<SCrash> FindCrashLine(const std::string& errors);

// The hang the host's watchdog reported last: "bot NAME (FILE) has not answered ...".
std::optional<SCrash> FindHangLine(const std::string& errors);

// An outcome from the result the host wrote; a failed one when it is missing or bad. A side
// with a bot killed at its time limit loses on time.
SOutcome OutcomeFromResultFile(const std::string& text);

}  // namespace VK::Tournament

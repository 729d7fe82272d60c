// varnok-replay verify: re-simulates a recorded match through the host's own match code
// (VK::CGame) with bots that answer from the file, each call ending as recorded (returned,
// threw, or failed for good) at its recorded charge, and compares every record the re-simulation makes (bot calls, renderer calls, shots,
// cycle states, the result) with the file's.
#pragma once

#include <ostream>
#include <string>

#include "LoadedReplay.h"

namespace VK {

struct SVerdict {
    bool identical = false;
    std::string difference;  // the first one: cycle, bot and field
    int64_t cyclesChecked = 0;
};

// Runs the re-simulation of a loaded replay (error empty). The re-simulated match's own
// lines (a bot it turns away at the start, a bot that fails) go to `hostLines`.
SVerdict VerifyReplay(const SLoadedReplay& replay, std::ostream& hostLines);

}  // namespace VK

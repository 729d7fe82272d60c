// varnok-replay play: shows a recorded match through a renderer plug-in, sending it the
// same calls in the same order as the live match's renderer got, paced by cycles.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "LoadedReplay.h"

namespace VK {

struct SPlayOptions {
    std::string renderer;       // path of the renderer library
    double cyclesPerSecond = 10;  // 0: as fast as possible
    int64_t fromCycle = 0;      // calls of earlier cycles are not sent (the start call is)
    std::string follow;         // a player's label: its cell is marked, only its lines shown
};

// Plays the loaded replay (error empty) and ends with the host's closing lines on out;
// false after one line on err when the renderer cannot be loaded or no player goes by the
// followed label. Notes (a truncated file) go to err.
bool PlayReplay(const SLoadedReplay& replay, const SPlayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace VK

// What the setup hands the match: the settings read from config.cfg and the pieces it
// loaded. Is not: the reading and loading (setup/), nor the match (Game.h).
#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "game/MatchObserver.h"
#include "game/SandboxSettings.h"
#include "tools/Clock.h"
#include "Bot.h"
#include "Map.h"
#include "Rules.h"

namespace VK {

// What config.cfg sets for the match: read by the setup, which fills this; the defaults
// are those of a configuration that names none of the keys.
struct SGameSettings {
    bool sharedTime = true;     // GameSharedTime
    bool randomSeed = true;     // GameRandom
    int32_t renderingSpeed = 1; // GameRenderingSpeed
    Sandbox::SSandboxSettings sandbox;  // BotSandbox, BotTimeLimit, BotMemoryLimit
    // Extension settings from their config.cfg keys; the defaults leave the match as it was.
    bool seedGiven = false;   // GameSeed: the generator was seeded with `seed` before the shuffle
    uint32_t seed = 1;        // the seed the match runs on, clock seeds included
    int64_t cycleLimit = 0;   // GameCycleLimit; 0: none
    std::string replayPath;   // GameReplay
    std::string resultPath;   // GameResult
    std::string botLogs;      // BotLogs: the folder for the bots' output; empty: not captured
    bool stopRequest = false; // GameStopRequest: SIGTERM ends the match between bot calls
};

// What the setup hands the match: every piece it found (a failed setup leaves some empty
// and says why in `error`), the settings and the observers it attached.
struct SGameSetup {
    SGameSettings settings;
    std::unique_ptr<SMap> map;
    std::unique_ptr<SRules> rules;
    std::unique_ptr<CRenderer> renderer;
    std::vector<std::unique_ptr<CBot>> bots;  // every loaded bot, in shuffled order
    std::vector<std::unique_ptr<IMatchObserver>> observers;  // told in this order
    std::string error;  // the setup's failure line when no match is played
    // Where the match writes its lines about bots (one that failed, one the start turned
    // away); the host's standard error, a replay check's own stream.
    std::ostream* reports = &std::cerr;
    // The millisecond counter that times bot calls; a replay check and tests replace it.
    uint32_t (*tickCount)() = &Tools::TickCount;
};

}  // namespace VK

// Seeding the host's random generator as config.cfg asks. GameSeed, or the clock's seed of a
// recorded match (GameReplay or GameResult), seeds it before the bots are shuffled, so that
// the seed alone repeats the match; GameRandom 1 in a match that is not recorded takes the
// clock's seed after the shuffle, as the match starts. Otherwise the generator keeps its
// first state (game/Random.h). Is not: the generator itself, nor its draws.
#pragma once

#include "game/GameSetup.h"

namespace VK {

// Called by the setup right after reading config.cfg; a clock seed taken here is written to
// settings.seed and counts as given from then on.
void SeedBeforeShuffle(SGameSettings& settings);

// Called by the setup once the match's pieces are loaded, just before it starts.
void SeedAtStart(SGameSettings& settings);

}  // namespace VK

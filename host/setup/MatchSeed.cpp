/*
 * SeedBeforeShuffle takes a clock seed for a recorded match with randomSeed set and no seed given,
 * then seeds from any given seed; SeedAtStart seeds from the clock only when randomSeed is set and
 * no seed was given.
 */
#include "MatchSeed.h"

#include "game/Random.h"
#include "tools/Clock.h"

namespace VK {

void SeedBeforeShuffle(SGameSettings& settings) {
    const bool recorded = !settings.replayPath.empty() || !settings.resultPath.empty();
    if (!settings.seedGiven && settings.randomSeed && recorded) {
        settings.seed = Tools::SecondsSince1970();
        settings.seedGiven = true;
    }
    if (settings.seedGiven) SeedRandom(settings.seed);
}

void SeedAtStart(SGameSettings& settings) {
    if (!settings.randomSeed || settings.seedGiven) return;
    settings.seed = Tools::SecondsSince1970();
    SeedRandom(settings.seed);
}

}  // namespace VK

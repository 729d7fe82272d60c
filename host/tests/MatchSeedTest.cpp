// The seed decisions: which setting seeds the generator, and whether before the bot shuffle
// (so that a recorded match's seed repeats it) or as the match starts.
#include <gtest/gtest.h>

#include "game/Random.h"
#include "setup/MatchSeed.h"
#include "tools/Clock.h"

namespace VK {
namespace {

// The generator's next draw after seeding it with `seed`; the generator is left as it was.
int32_t FirstDrawOf(uint32_t seed) {
    SeedRandom(seed);
    return NextRandom();
}

TEST(MatchSeed, SeedsBeforeTheShuffleOnlyForAGivenOrRecordedSeed) {
    constexpr uint32_t untouched = 424242;  // the generator's state before each step
    constexpr uint32_t clock = 0;           // stands for the clock's seconds
    struct Case {
        const char* what;
        bool seedGiven;
        bool randomSeed;
        bool recorded;
        uint32_t beforeShuffle, atStart;  // the seed each step sets; `untouched`: none
        bool givenAfter;                  // settings.seedGiven from then on
    };
    const Case cases[] = {
        {"GameSeed", true, true, false, 7, untouched, true},
        {"GameSeed with GameRandom 0, recorded", true, false, true, 7, untouched, true},
        {"recorded, GameRandom 1", false, true, true, clock, untouched, true},
        {"unrecorded, GameRandom 1", false, true, false, untouched, clock, false},
        {"recorded, GameRandom 0", false, false, true, untouched, untouched, false},
    };
    for (const Case& c : cases) {
        SGameSettings settings;
        settings.seedGiven = c.seedGiven;
        settings.seed = c.seedGiven ? 7 : 1;
        settings.randomSeed = c.randomSeed;
        if (c.recorded) settings.resultPath = "result.json";
        const uint32_t from = Tools::SecondsSince1970();
        for (const bool start : {false, true}) {
            SeedRandom(untouched);
            start ? SeedAtStart(settings) : SeedBeforeShuffle(settings);
            const int32_t drawn = NextRandom();
            uint32_t expected = start ? c.atStart : c.beforeShuffle;
            if (expected == clock) {
                EXPECT_GE(settings.seed, from) << c.what;
                EXPECT_LE(settings.seed, Tools::SecondsSince1970()) << c.what;
                expected = settings.seed;
            }
            EXPECT_EQ(drawn, FirstDrawOf(expected)) << c.what << (start ? ", at the start" : ", before the shuffle");
        }
        EXPECT_EQ(settings.seedGiven, c.givenAfter) << c.what;
        if (c.beforeShuffle != clock && c.atStart != clock) {
            EXPECT_EQ(settings.seed, c.seedGiven ? 7u : 1u) << c.what;
        }
    }
}

}  // namespace
}  // namespace VK

#include <gtest/gtest.h>

#include "game/Random.h"
#include "setup/Setup.h"

namespace VK {
namespace {

int NoBot(SExchange*) { return 0; }

TEST(Random, StartsFromStateOneAndRepeatsAfterSeeding) {
    SeedRandom(1);
    // state = 1 * 214013 + 2531011 = 2745024; (2745024 >> 16) & 0x7FFF = 41
    EXPECT_EQ(NextRandom(), 41);
    EXPECT_EQ(NextRandom(), 18467);
    SeedRandom(1);
    EXPECT_EQ(NextRandom(), 41);
    for (int i = 0; i < 1000; ++i) {
        const int32_t value = NextRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST(ShuffleBots, OrderFromTheUnseededGeneratorDependsOnlyOnTheCount) {
    const std::vector<std::vector<int32_t>> expected = {
        {1, 0}, {2, 1, 0}, {1, 3, 0, 2}, {1, 4, 2, 0, 3}, {5, 2, 3, 1, 4, 0}};
    for (size_t count = 2; count <= 6; ++count) {
        SeedRandom(1);
        std::vector<std::unique_ptr<CBot>> bots;
        std::vector<int32_t> ids;
        for (size_t i = 0; i < count; ++i) bots.push_back(std::make_unique<CBot>(NoBot));
        const int32_t first = bots.front()->id;
        ShuffleBots(bots);
        for (const auto& bot : bots) ids.push_back(bot->id - first);
        EXPECT_EQ(ids, expected[count - 2]) << count << " bots";
    }
}

TEST(ShuffleBots, EmptyListStaysEmpty) {
    std::vector<std::unique_ptr<CBot>> bots;
    ShuffleBots(bots);
    EXPECT_TRUE(bots.empty());
}

}  // namespace
}  // namespace VK

// Bradley-Terry ratings: recovered from results that follow known strengths, the closed
// form of two entrants, and the cases a plain fit cannot rate.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Ratings.h"

namespace VK::Tournament {
namespace {

using Table = std::vector<std::vector<SResults>>;

// Results of many games between entrants of the given true ratings, as the logistic model
// expects them (no ties), for the pairs that `meet`.
Table Expected(const std::vector<double>& truth, bool (*meet)(size_t, size_t)) {
    Table table(truth.size(), std::vector<SResults>(truth.size()));
    for (size_t i = 0; i < truth.size(); ++i)
        for (size_t j = i + 1; j < truth.size(); ++j) {
            if (!meet(i, j)) continue;
            const double games = 1e7, p = ScoreFromElo(truth[i] - truth[j]);
            table[i][j] = {games * p, 0, games * (1 - p)};
        }
    return table;
}

// One scale: the differences of the true ratings come back, also between entrants of a
// gauntlet that never met each other, where scores against the field would mislead.
TEST(Ratings, RecoversTheStrengthsBehindTheResults) {
    const std::vector<double> truth = {120, 0, 120.4 - 120, -200};
    const struct {
        const char* what;
        bool (*meet)(size_t, size_t);
    } cases[] = {
        {"round robin", [](size_t, size_t) { return true; }},
        {"gauntlet", [](size_t i, size_t) { return i == 0; }},
    };
    for (const auto& c : cases) {
        const auto ratings = BradleyTerry(Expected(truth, c.meet));
        double mean = 0;
        for (const SRating& r : ratings) mean += r.rating / 4;
        EXPECT_NEAR(mean, 0, 1e-6) << c.what;
        for (size_t i = 1; i < truth.size(); ++i)
            EXPECT_NEAR(ratings[i].rating - ratings[0].rating, truth[i] - truth[0], 0.05) << c.what << " " << i;
        for (const SRating& r : ratings) EXPECT_TRUE(r.low < r.rating && r.rating < r.high) << c.what;
    }
}

// Two entrants: the ratings are +-d/2 with d = 400 log10 of the points ratio (with the
// pseudo-tie), and the interval follows from n p (1 - p).
TEST(Ratings, TwoEntrantsInClosedForm) {
    Table table(2, std::vector<SResults>(2));
    table[0][1] = {12, 4, 4};  // points 14 + 0.5 against 6 + 0.5 in 21 games
    const auto ratings = BradleyTerry(table);
    const double d = 400 * std::log10(14.5 / 6.5);
    EXPECT_NEAR(ratings[0].rating, d / 2, 1e-6);
    EXPECT_NEAR(ratings[1].rating, -d / 2, 1e-6);
    const double p = 14.5 / 21;
    const double half = 400 / std::numbers::ln10 * 1.959964 * std::sqrt(1 / (4 * 21 * p * (1 - p)));
    EXPECT_NEAR(ratings[0].high - ratings[0].rating, half, 1e-3);
    EXPECT_NEAR(ratings[1].rating - ratings[1].low, half, 1e-3);
}

// Someone who lost all 180 games still has a finite rating below the others; someone who
// never played is not on the scale at all.
TEST(Ratings, SweepsAndAbsenteesWithoutInfinities) {
    Table table(4, std::vector<SResults>(4));
    table[0][1] = {60, 0, 120};
    table[0][2] = {180, 0, 0};
    table[1][2] = {180, 0, 0};
    const auto ratings = BradleyTerry(table);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(ratings[i].low) && std::isfinite(ratings[i].high)) << i;
        EXPECT_LT(ratings[i].low, ratings[i].rating);
    }
    EXPECT_GT(ratings[1].rating, ratings[0].rating);
    EXPECT_GT(ratings[0].high, ratings[2].high);
    EXPECT_EQ(ratings[3].rating, 0);
    EXPECT_TRUE(std::isinf(ratings[3].low) && std::isinf(ratings[3].high));
}

}  // namespace
}  // namespace VK::Tournament

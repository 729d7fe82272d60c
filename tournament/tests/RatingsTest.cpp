// Bradley-Terry ratings with a side term: recovered from results that follow known
// strengths and a known advantage of blue, the closed form of two entrants, the cases a
// plain fit cannot rate, and by simulation the coverage of their intervals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "Ratings.h"

namespace VK::Tournament {
namespace {

using Table = std::vector<std::vector<SResults>>;
const double eloPerNatural = 400 / std::numbers::ln10;

// Results of many games between entrants of the given side-free ratings, as the logistic
// model expects them with blue `side` Elo stronger (no ties), for the pairs that `meet`,
// half of the games on each side.
Table Expected(const std::vector<double>& truth, double side, bool (*meet)(size_t, size_t)) {
    Table table(truth.size(), std::vector<SResults>(truth.size()));
    for (size_t i = 0; i < truth.size(); ++i)
        for (size_t j = 0; j < truth.size(); ++j) {
            if (i == j || !meet(std::min(i, j), std::max(i, j))) continue;
            const double games = 1e7, p = ScoreFromElo(truth[i] + side - truth[j]);
            table[i][j] = {games * p, 0, games * (1 - p)};
        }
    return table;
}

// One scale, free of the side: the differences of the true ratings and the side advantage
// come back, also between entrants of a gauntlet that never met each other, where scores
// against the field would mislead.
TEST(Ratings, RecoversTheStrengthsAndTheSideBehindTheResults) {
    const std::vector<double> truth = {120, 0, 0.4, -200};
    const struct {
        const char* what;
        bool (*meet)(size_t, size_t);
        double side;
    } cases[] = {
        {"round robin", [](size_t, size_t) { return true; }, 0},
        {"gauntlet", [](size_t i, size_t) { return i == 0; }, 0},
        {"round robin, blue 300 stronger", [](size_t, size_t) { return true; }, 300},
        {"gauntlet, red 150 stronger", [](size_t i, size_t) { return i == 0; }, -150},
    };
    for (const auto& c : cases) {
        const SRatings fit = BradleyTerry(Expected(truth, c.side, c.meet));
        double mean = 0;
        for (const SRating& r : fit.entrants) mean += r.rating / 4;
        EXPECT_NEAR(mean, 0, 1e-6) << c.what;
        for (size_t i = 1; i < truth.size(); ++i)
            EXPECT_NEAR(fit.entrants[i].rating - fit.entrants[0].rating, truth[i] - truth[0], 0.05)
                << c.what << " " << i;
        for (const SRating& r : fit.entrants) EXPECT_TRUE(r.low < r.rating && r.rating < r.high) << c.what;
        EXPECT_NEAR(fit.side.rating, c.side, 0.05) << c.what;
        EXPECT_TRUE(fit.side.low < fit.side.rating && fit.side.rating < fit.side.high) << c.what;
    }
}

// A ladder's shape: 40 entrants spread over 600 Elo, one match per ordered pair (as the
// model expects it), blue 100 stronger. One pseudo-tie per pair would weigh half as much
// as the real matches and pull everything in by about a third; one per entrant does not.
TEST(Ratings, OneMatchPerPairingKeepsItsSpread) {
    const size_t n = 40;
    std::vector<double> truth(n);
    for (size_t i = 0; i < n; ++i) truth[i] = -300 + 600.0 * static_cast<double>(i) / (n - 1);
    Table table(n, std::vector<SResults>(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j)
                table[i][j] = {ScoreFromElo(truth[i] + 100 - truth[j]), 0, 1 - ScoreFromElo(truth[i] + 100 - truth[j])};
    const SRatings fit = BradleyTerry(table);
    double slope = 0, squares = 0;
    for (size_t i = 0; i < n; ++i) slope += fit.entrants[i].rating * truth[i], squares += truth[i] * truth[i];
    EXPECT_NEAR(slope / squares, 1, 0.03);
    EXPECT_NEAR(fit.side.rating, 100, 5);
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(fit.entrants[i].low < truth[i] && truth[i] < fit.entrants[i].high) << i;
}

// Two entrants, the pseudo-tie half on each side: the fit is saturated, so a's logits as
// blue and as red are d + A and d - A exactly, and the information of (d, A),
// [[w0 + w1, w0 - w1], [w0 - w1, w0 + w1]] with w = n p (1 - p), gives Var d = Var A =
// (1/w0 + 1/w1) / 4. Even sides give the closed form without a side term.
TEST(Ratings, TwoEntrantsInClosedForm) {
    const struct {
        const char* what;
        SResults asBlue, asRed;  // a's results as blue, and b's as blue
    } cases[] = {
        {"even sides", {6, 2, 2}, {2, 2, 6}},
        {"blue wins most", {9, 1, 0}, {5, 2, 3}},
        {"one side only", {12, 4, 4}, {}},
    };
    for (const auto& c : cases) {
        Table table(2, std::vector<SResults>(2));
        table[0][1] = c.asBlue;
        table[1][0] = c.asRed;
        const SRatings fit = BradleyTerry(table);
        const double n0 = c.asBlue.Games() + 0.5, n1 = c.asRed.Games() + 0.5;
        const double p0 = (c.asBlue.wins + c.asBlue.ties / 2 + 0.25) / n0;
        const double p1 = (c.asRed.losses + c.asRed.ties / 2 + 0.25) / n1;  // a's score as red
        const auto logit = [](double p) { return std::log(p / (1 - p)); };
        const double d = (logit(p0) + logit(p1)) / 2, side = (logit(p0) - logit(p1)) / 2;
        EXPECT_NEAR(fit.entrants[0].rating, eloPerNatural * d / 2, 1e-6) << c.what;
        EXPECT_NEAR(fit.entrants[1].rating, -eloPerNatural * d / 2, 1e-6) << c.what;
        EXPECT_NEAR(fit.side.rating, eloPerNatural * side, 1e-6) << c.what;
        const double variance = (1 / (n0 * p0 * (1 - p0)) + 1 / (n1 * p1 * (1 - p1))) / 4;
        const double half = eloPerNatural * 1.959964 * std::sqrt(variance);
        EXPECT_NEAR(fit.entrants[0].high - fit.entrants[0].rating, half / 2, 1e-3) << c.what;
        EXPECT_NEAR(fit.entrants[1].rating - fit.entrants[1].low, half / 2, 1e-3) << c.what;
        EXPECT_NEAR(fit.side.high - fit.side.rating, half, 1e-3) << c.what;
    }
    // docs/tournament.md: 12 wins, 4 ties, 4 losses, half as blue, without the side term.
    Table table(2, std::vector<SResults>(2));
    table[0][1] = {6, 2, 2};
    table[1][0] = {2, 2, 6};
    const SRatings plain = BradleyTerry(table, 0.95, false);
    EXPECT_NEAR(plain.entrants[0].rating, 400 * std::log10(14.5 / 6.5) / 2, 1e-6);
    EXPECT_NEAR(plain.entrants[0].high - plain.entrants[0].rating, 80.36, 0.01);
    EXPECT_EQ(plain.side.rating, 0);
    EXPECT_EQ(plain.side.high, 0);
}

// Someone who lost all 180 games, or a side that won every game, still has a finite rating;
// someone who never played is not on the scale at all.
TEST(Ratings, SweepsAndAbsenteesWithoutInfinities) {
    Table table(5, std::vector<SResults>(5));
    table[0][1] = {30, 0, 60};
    table[1][0] = {60, 0, 30};
    table[0][2] = table[2][0] = {90, 0, 0};  // blue wins every game of 0 and 2
    table[1][2] = {90, 0, 0};
    table[2][1] = {0, 0, 90};
    table[3][4] = {};
    const SRatings fit = BradleyTerry(table);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(fit.entrants[i].low) && std::isfinite(fit.entrants[i].high)) << i;
        EXPECT_LT(fit.entrants[i].low, fit.entrants[i].rating);
    }
    EXPECT_TRUE(std::isfinite(fit.side.low) && std::isfinite(fit.side.high));
    EXPECT_GT(fit.entrants[1].rating, fit.entrants[0].rating);
    EXPECT_GT(fit.entrants[0].high, fit.entrants[2].high);
    for (size_t i : {3, 4}) {
        EXPECT_EQ(fit.entrants[i].rating, 0);
        EXPECT_TRUE(std::isinf(fit.entrants[i].low) && std::isinf(fit.entrants[i].high));
    }
    // Nobody played: nothing on the scale, the side advantage unknown.
    const SRatings none = BradleyTerry(Table(3, std::vector<SResults>(3)));
    EXPECT_TRUE(std::isinf(none.side.low) && std::isinf(none.entrants[0].high));
}

// The list form adds up entries of one pairing and side, in any order, and skips entries
// that name no pairing; it fits what the matrix form fits.
TEST(Ratings, ListAndMatrixAgree) {
    Table table(3, std::vector<SResults>(3));
    table[0][1] = {5, 1, 2};
    table[1][0] = {3, 0, 4};
    table[2][0] = {7, 0, 1};
    table[1][2] = {2, 2, 2};
    const std::vector<SSidedResults> list = {
        {2, 0, {4, 0, 1}}, {1, 2, {2, 2, 2}}, {0, 1, {5, 1, 2}}, {1, 0, {3, 0, 4}},
        {2, 0, {3, 0, 0}}, {1, 1, {9, 9, 9}}, {0, 7, {9, 9, 9}},
    };
    const SRatings a = BradleyTerry(table), b = BradleyTerry(3, list);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(a.entrants[i].rating, b.entrants[i].rating, 1e-9) << i;
        EXPECT_NEAR(a.entrants[i].high, b.entrants[i].high, 1e-9) << i;
    }
    EXPECT_NEAR(a.side.rating, b.side.rating, 1e-9);
}

// 2,000 round robins of four entrants of side-free strengths -150, -50, +50, +150 with blue
// 300 Elo stronger, 20 pairs per pairing: how often each 95 % interval holds the side-free
// truth, and how much of the spread the estimates keep (the slope of estimate on truth),
// for the ratings without and with the side term and for the pairwise Elo of the mean
// score and the side-free one. docs/tournament.md shows the table this prints.
TEST(Ratings, SideAdvantageSimulation) {
    const std::vector<double> truth = {-150, -50, 50, 150};
    constexpr double side = 300;
    constexpr int runs = 2000, pairsPerPairing = 20;
    const size_t n = truth.size();
    std::mt19937_64 random(20250301);
    std::uniform_real_distribution<double> uniform(0, 1);
    struct SScore {
        int covered = 0, total = 0;
        double estimateTimesTruth = 0, truthSquared = 0;
        void Add(double estimate, double low, double high, double value) {
            covered += low <= value && value <= high;
            ++total;
            estimateTimesTruth += estimate * value;
            truthSquared += value * value;
        }
    } plain, sided, sideTerm, scorePairwise, sideFreePairwise;
    for (int run = 0; run < runs; ++run) {
        Table table(n, std::vector<SResults>(n));
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b) {
                SPairTable pairs;
                for (int pair = 0; pair < pairsPerPairing; ++pair) {
                    const double asBlue = uniform(random) < ScoreFromElo(truth[a] + side - truth[b]) ? 1 : 0;
                    const double asRed = uniform(random) < ScoreFromElo(truth[a] - side - truth[b]) ? 1 : 0;
                    pairs.Add(asBlue, asRed);
                    (asBlue == 1 ? table[a][b].wins : table[a][b].losses) += 1;
                    (asRed == 1 ? table[b][a].losses : table[b][a].wins) += 1;
                }
                const double difference = truth[a] - truth[b];
                const SElo score = EloFromPairs(pairs.Pentanomial());
                scorePairwise.Add(score.elo, score.low, score.high, difference);
                const SElo free = SideFreeEloFromPairs(pairs).elo;
                sideFreePairwise.Add(free.elo, free.low, free.high, difference);
            }
        const SRatings without = BradleyTerry(table, 0.95, false), with = BradleyTerry(table);
        for (size_t i = 0; i < n; ++i) {
            plain.Add(without.entrants[i].rating, without.entrants[i].low, without.entrants[i].high, truth[i]);
            sided.Add(with.entrants[i].rating, with.entrants[i].low, with.entrants[i].high, truth[i]);
        }
        sideTerm.Add(with.side.rating, with.side.low, with.side.high, side);
    }
    const auto print = [](const char* what, const SScore& s) {
        std::printf("| %s | %.1f %% | %.2f |\n", what, 100.0 * s.covered / s.total,
                    s.estimateTimesTruth / s.truthSquared);
    };
    print("ratings without the side term", plain);
    print("ratings with the side term", sided);
    print("side advantage (truth 300)", sideTerm);
    print("pairwise Elo of the mean score", scorePairwise);
    print("pairwise side-free Elo", sideFreePairwise);
    // The pseudo-results that keep sweeps finite pull the estimates in a little: most where
    // 20 pairs meet scores near 0 or 1 as the pairwise Elo does.
    const struct {
        const SScore& score;
        double slopeTolerance;
    } checks[] = {{sided, 0.05}, {sideTerm, 0.05}, {sideFreePairwise, 0.1}};
    for (const auto& check : checks) {
        EXPECT_GE(static_cast<double>(check.score.covered) / check.score.total, 0.93);
        EXPECT_LE(static_cast<double>(check.score.covered) / check.score.total, 0.975);
        EXPECT_NEAR(check.score.estimateTimesTruth / check.score.truthSquared, 1, check.slopeTolerance);
    }
}

}  // namespace
}  // namespace VK::Tournament

// The exact generalised SPRT over pair results: checked against a direct maximisation of
// the likelihood, against the worked examples of docs/tournament.md, and by simulation for
// its error rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "Sprt.h"

namespace VK::Tournament {
namespace {

constexpr std::array<double, 5> scores = {0, 0.25, 0.5, 0.75, 1};

// The pair distribution `shape` moved to mean score `mean` (p_i ~ shape_i e^(t x_i)).
std::array<double, 5> Tilted(const std::array<double, 5>& shape, double mean) {
    auto at = [&](double t) {
        std::array<double, 5> p{};
        double total = 0;
        for (size_t i = 0; i < 5; ++i) total += p[i] = shape[i] * std::exp(t * scores[i]);
        for (double& x : p) x /= total;
        return p;
    };
    double low = -50, high = 50;
    for (int step = 0; step < 200; ++step) {
        const double t = (low + high) / 2;
        const auto p = at(t);
        double m = 0;
        for (size_t i = 0; i < 5; ++i) m += p[i] * scores[i];
        (m < mean ? low : high) = t;
    }
    return at((low + high) / 2);
}

// max sum n_i log p_i over p with sum p_i = 1 and sum p_i x_i = mean, searched directly: p0,
// p1, p2 free, p3 and p4 from the two constraints, a compass search that halves its step.
double DirectMaximum(const std::array<double, 5>& counts, double mean) {
    std::array<double, 5> n{};
    for (size_t i = 0; i < 5; ++i) n[i] = counts[i] + pseudoPairs;
    auto value = [&](const std::array<double, 3>& free) {
        const double rest = 1 - free[0] - free[1] - free[2];
        const double p4 = (mean - 0.25 * free[1] - 0.5 * free[2] - 0.75 * rest) / 0.25;
        const std::array<double, 5> p = {free[0], free[1], free[2], rest - p4, p4};
        double sum = 0;
        for (size_t i = 0; i < 5; ++i) {
            if (!(p[i] > 0)) return -HUGE_VAL;
            sum += n[i] * std::log(p[i]);
        }
        return sum;
    };
    // Start: the uniform distribution moved to the mean.
    const auto start = Tilted({0.2, 0.2, 0.2, 0.2, 0.2}, mean);
    std::array<double, 3> at = {start[0], start[1], start[2]};
    double best = value(at);
    EXPECT_TRUE(std::isfinite(best));
    for (double step = 0.05; step > 1e-10;) {
        bool moved = false;
        for (size_t k = 0; k < 3; ++k)
            for (double sign : {1.0, -1.0}) {
                auto next = at;
                next[k] += sign * step;
                if (const double v = value(next); v > best) best = v, at = next, moved = true;
            }
        if (!moved) step /= 2;
    }
    return best;
}

TEST(Sprt, ExactRatioMatchesADirectMaximisation) {
    const std::array<double, 5> cases[] = {
        {1, 2, 3, 3, 1}, {2, 10, 30, 25, 8}, {0, 0, 30, 0, 0}, {0, 3, 0, 0, 7}, {40, 0, 1, 0, 2}, {5, 20, 150, 30, 5},
    };
    for (const auto& counts : cases) {
        double total = 0, own = 0;
        for (double c : counts) total += c + pseudoPairs;
        for (double c : counts) own += (c + pseudoPairs) * std::log((c + pseudoPairs) / total);
        for (double mean : {0.5, ScoreFromElo(10), 0.3, 0.8}) {
            double lambda = 0;
            const double exact = ConstrainedLogLikelihood(counts, mean, lambda) + own;
            EXPECT_NEAR(exact, DirectMaximum(counts, mean), 1e-6 * (1 + std::abs(exact)))
                << counts[0] << " " << counts[1] << " " << counts[2] << " " << counts[3] << " " << counts[4] << " at " << mean;
        }
    }
}

// docs/tournament.md's examples: exact and normal ratios, and which one decides.
TEST(Sprt, WorkedExamples) {
    struct Case {
        std::array<double, 5> counts;
        double llr, normal;
        ESprtDecision decision;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0, 0, ESprtDecision::None},
        {{1, 2, 3, 3, 1}, 0.028716, 0.026382, ESprtDecision::None},
        {{2, 10, 30, 25, 8}, 1.374848, 1.588796, ESprtDecision::None},
        // Twenty pairs won outright: the approximation accepts H1, the exact ratio knows a
        // distribution of mean 1/2 that wins half its pairs outright explains them almost
        // as well.
        {{0, 0, 0, 0, 20}, 0.583715, 7.805029, ESprtDecision::None},
        {{0, 0, 60, 0, 0}, -1.224251, -3.030349, ESprtDecision::None},
        {{0, 0, 150, 0, 0}, -3.669590, -18.753391, ESprtDecision::H0},
        {{3, 40, 420, 50, 2}, -1.783561, -1.814024, ESprtDecision::None},
    };
    for (const Case& c : cases) {
        const SSprt sprt = Sprt({c.counts}, {});
        EXPECT_NEAR(sprt.llr, c.llr, 1e-5) << c.counts[2];
        EXPECT_NEAR(sprt.llrNormal, c.normal, 1e-5) << c.counts[2];
        EXPECT_EQ(sprt.decision, c.decision) << c.counts[2];
        EXPECT_NEAR(sprt.lower, -2.944439, 1e-6);
        EXPECT_NEAR(sprt.upper, 2.944439, 1e-6);
    }
}

// The multipliers and sums of the worked example 2, 10, 30, 25, 8.
TEST(Sprt, WorkedExampleSteps) {
    const std::array<double, 5> counts = {2, 10, 30, 25, 8};
    double lambda1 = 0, lambda0 = 0;
    EXPECT_NEAR(ConstrainedLogLikelihood(counts, ScoreFromElo(10), lambda1), -3.511043, 1e-6);
    EXPECT_NEAR(lambda1, 1.170737, 1e-6);
    EXPECT_NEAR(ConstrainedLogLikelihood(counts, 0.5, lambda0), -4.885891, 1e-6);
    EXPECT_NEAR(lambda0, 1.340773, 1e-6);
}

TEST(Sprt, SettingsChecked) {
    EXPECT_TRUE(SprtSettingsValid({}));
    EXPECT_FALSE(SprtSettingsValid({10, 0, 0.05, 0.05}));
    EXPECT_FALSE(SprtSettingsValid({0, 10, 0, 0.05}));
    EXPECT_FALSE(SprtSettingsValid({0, 10, 0.6, 0.5}));
    EXPECT_FALSE(SprtSettingsValid({0, NAN, 0.05, 0.05}));
    // Asymmetric errors give asymmetric bounds: log(0.1 / 0.99), log(0.9 / 0.01).
    const SSprt sprt = Sprt({}, {0, 5, 0.01, 0.1});
    EXPECT_NEAR(sprt.lower, -2.292535, 1e-6);
    EXPECT_NEAR(sprt.upper, 4.499810, 1e-6);
}

// A bot against an identical copy of itself on deterministic matches: whichever side wins,
// wins both matches of a pair, so every pair is even. No number of them accepts H1.
TEST(Sprt, MirroredPairsNeverAcceptH1) {
    SPentanomial pairs;
    ESprtDecision first = ESprtDecision::None;
    CExactLlr llr(0.5, ScoreFromElo(10));
    for (int pair = 0; pair < 1000; ++pair) {
        if (pair % 3 == 0) pairs.Add(1, 0);
        else if (pair % 3 == 1) pairs.Add(0, 1);
        else pairs.Add(0.5, 0.5);
        const ESprtDecision decision = Sprt(pairs, {}).decision;
        ASSERT_NE(decision, ESprtDecision::H1) << "pair " << pair;
        // The remembered multipliers change nothing but the speed.
        ASSERT_NEAR(llr(pairs.counts), Sprt(pairs, {}).llr, 1e-9);
        if (first == ESprtDecision::None) first = decision;
    }
    EXPECT_EQ(first, ESprtDecision::H0);
}

// Runs the test on pairs drawn from `p` until it decides; the decision. `pairs` grows by
// the pairs it took.
ESprtDecision Simulate(const std::array<double, 5>& p, std::mt19937_64& random, double s0, double s1, int64_t& pairs) {
    std::uniform_real_distribution<double> uniform(0, 1);
    const double lower = std::log(0.05 / 0.95), upper = -lower;
    CExactLlr llr(s0, s1);
    std::array<double, 5> counts{};
    for (int pair = 0; pair < 1000000; ++pair) {
        double u = uniform(random);
        size_t k = 0;
        while (k < 4 && u >= p[k]) u -= p[k++];
        counts[k] += 1;
        ++pairs;
        const double ratio = llr(counts);
        if (ratio >= upper) return ESprtDecision::H1;
        if (ratio <= lower) return ESprtDecision::H0;
    }
    return ESprtDecision::None;
}

// alpha = beta = 0.05, elo0 0, elo1 10: false H1 under Elo 0 and false H0 under Elo 10 on
// pair distributions moved to those means. Distributions whose pairs are nearly all even
// (one side wins each match) are where a ratio that trusts the outcomes seen so far stops
// early on H0; their runs are short, so they get enough runs to hold the rate to 5.5 %.
// docs/tournament.md shows the table this prints.
TEST(Sprt, ErrorRatesBySimulation) {
    struct Case {
        const char* name;
        std::array<double, 5> shape;
        int runs;
        double limit;  // percent, for each error
    };
    const Case cases[] = {
        {"draw-heavy .02 .18 .60 .18 .02", {0.02, 0.18, 0.60, 0.18, 0.02}, 2000, 6.5},
        {"decisive .25 .05 .40 .05 .25", {0.25, 0.05, 0.40, 0.05, 0.25}, 2000, 6.5},
        {"side-dominated .01 .04 .90 .04 .01", {0.01, 0.04, 0.90, 0.04, 0.01}, 10000, 5.5},
        {"almost always split .01 0 .98 0 .01", {0.01, 0, 0.98, 0, 0.01}, 10000, 5.5},
    };
    const double s0 = 0.5, s1 = ScoreFromElo(10);
    std::mt19937_64 random(20241216);
    for (const Case& c : cases) {
        int falseH1 = 0, falseH0 = 0;
        int64_t pairs = 0;
        const auto atH0 = Tilted(c.shape, s0), atH1 = Tilted(c.shape, s1);
        for (int run = 0; run < c.runs; ++run) {
            if (Simulate(atH0, random, s0, s1, pairs) == ESprtDecision::H1) ++falseH1;
            if (Simulate(atH1, random, s0, s1, pairs) == ESprtDecision::H0) ++falseH0;
        }
        const double rateH1 = 100.0 * falseH1 / c.runs, rateH0 = 100.0 * falseH0 / c.runs;
        std::printf("| %s | %d | %.2f %% | %.2f %% | %.0f |\n", c.name, c.runs, rateH1, rateH0,
                    static_cast<double>(pairs) / (2.0 * c.runs));
        EXPECT_LE(rateH1, c.limit) << c.name;
        EXPECT_LE(rateH0, c.limit) << c.name;
    }
}

// A rout that elo1 = 10 cannot settle yet: a mean-score test needs its pairs whatever the
// gap. The pairs already decide at a wider elo1, and H0 for any elo1 far beyond the
// difference seen; at the elo1 values reported the ratio sits on the bound.
TEST(Sprt, ReachSaysWhichElo1WouldDecide) {
    const SPentanomial rout{{0, 0, 15, 0, 86}};
    ASSERT_EQ(Sprt(rout, {}).decision, ESprtDecision::None);
    const SSprtReach reach = SprtReach(rout, {});
    ASSERT_TRUE(reach.h1From && reach.h1To && reach.h0From);
    EXPECT_GT(*reach.h1From, 10);
    EXPECT_LT(*reach.h1From, *reach.h1To);
    EXPECT_LT(*reach.h1To, *reach.h0From);
    const auto at = [&](double elo1) { return Sprt(rout, {0, elo1, 0.05, 0.05}); };
    EXPECT_NEAR(at(*reach.h1From).llr, at(*reach.h1From).upper, 1e-6);
    EXPECT_EQ(at(*reach.h1From + 1).decision, ESprtDecision::H1);
    EXPECT_EQ(at(*reach.h1To - 1).decision, ESprtDecision::H1);
    EXPECT_EQ(at(*reach.h1To + 1).decision, ESprtDecision::None);
    EXPECT_EQ(at(*reach.h0From + 1).decision, ESprtDecision::H0);

    // Even pairs: no elo1 accepts H1, and H0 comes at a small one.
    const SSprtReach even = SprtReach({{0, 0, 60, 0, 0}}, {});
    EXPECT_FALSE(even.h1From || even.h1To);
    ASSERT_TRUE(even.h0From);
    EXPECT_GT(*even.h0From, 10);
    EXPECT_EQ(Sprt({{0, 0, 60, 0, 0}}, {0, *even.h0From + 0.5, 0.05, 0.05}).decision, ESprtDecision::H0);
    // Twenty pairs won outright: H1 from some elo1 to beyond what is looked at (elo0 +
    // 2000), where scores so near 1 would leave the maximum to rounding.
    const SSprtReach sweep = SprtReach({{0, 0, 0, 0, 20}}, {});
    ASSERT_TRUE(sweep.h1From);
    EXPECT_FALSE(sweep.h1To || sweep.h0From);
    EXPECT_EQ(Sprt({{0, 0, 0, 0, 20}}, {0, maxReach - 1, 0.05, 0.05}).decision, ESprtDecision::H1);
    // Nothing played: nothing to say.
    const SSprtReach none = SprtReach({}, {});
    EXPECT_FALSE(none.h1From || none.h0From);
}

}  // namespace
}  // namespace VK::Tournament

#include "Sprt.h"

#include <algorithm>
#include <cmath>

namespace VK::Tournament {

namespace {

constexpr std::array<double, 5> pairScores = {0, 0.25, 0.5, 0.75, 1};

}  // namespace

bool SprtSettingsValid(const SSprtSettings& s) {
    return s.alpha > 0 && s.alpha < 1 && s.beta > 0 && s.beta < 1 && s.alpha + s.beta < 1 && s.elo0 < s.elo1 &&
           std::isfinite(s.elo0) && std::isfinite(s.elo1);
}

// The maximum of sum n_i log p_i under sum p_i = 1 and sum p_i x_i = mean is at
// p_i = q_i / (1 + lambda (x_i - mean)), q_i the frequencies, with lambda the root of
// f(lambda) = sum q_i (x_i - mean) / (1 + lambda (x_i - mean)). f falls from +inf to -inf
// on (-1 / (1 - mean), 1 / mean), where every p_i is positive: Newton's steps, kept inside
// a bracket that halves when a step leaves it.
double ConstrainedLogLikelihood(const std::array<double, 5>& counts, double mean, double& lambda) {
    std::array<double, 5> n{};
    for (size_t i = 0; i < 5; ++i) n[i] = counts[i] + pseudoPairs;
    double low = -1 / (1 - mean), high = 1 / mean;
    if (!(lambda > low && lambda < high)) lambda = 0;
    for (int step = 0; step < 200; ++step) {
        double f = 0, slope = 0;
        for (size_t i = 0; i < 5; ++i) {
            const double d = pairScores[i] - mean;
            const double term = d / (1 + lambda * d);
            f += n[i] * term;
            slope -= n[i] * term * term;
        }
        // Settled when Newton's step is below the precision of lambda.
        if (f == 0 || (slope < 0 && std::abs(f / slope) <= 1e-14 * (1 + std::abs(lambda)))) break;
        if (f > 0) low = lambda;
        else high = lambda;
        double next = slope < 0 ? lambda - f / slope : (low + high) / 2;
        if (!(next > low && next < high)) next = (low + high) / 2;
        lambda = next;
    }
    double sum = 0;
    for (size_t i = 0; i < 5; ++i) sum -= n[i] * std::log1p(lambda * (pairScores[i] - mean));
    return sum;
}

double CExactLlr::operator()(const std::array<double, 5>& counts) {
    double pairs = 0;
    for (double count : counts) pairs += count;
    if (pairs <= 0) return 0;
    return ConstrainedLogLikelihood(counts, s1, lambda1) - ConstrainedLogLikelihood(counts, s0, lambda0);
}

double NormalLlr(const SPentanomial& pairs, double s0, double s1) {
    const double n = pairs.Pairs();
    if (n <= 0) return 0;
    double total = 0, sum = 0, squares = 0;
    for (size_t i = 0; i < 5; ++i) {
        const double count = pairs.counts[i] + 0.2;
        total += count;
        sum += count * pairScores[i];
        squares += count * pairScores[i] * pairScores[i];
    }
    const double mean = sum / total;
    const double variance = squares / total - mean * mean;
    return n * (s1 - s0) * (2 * mean - s0 - s1) / (2 * variance);
}

SSprt Sprt(const SPentanomial& pairs, const SSprtSettings& settings) {
    SSprt sprt;
    sprt.lower = std::log(settings.beta / (1 - settings.alpha));
    sprt.upper = std::log((1 - settings.beta) / settings.alpha);
    const double s0 = ScoreFromElo(settings.elo0), s1 = ScoreFromElo(settings.elo1);
    sprt.llr = CExactLlr(s0, s1)(pairs.counts);
    sprt.llrNormal = NormalLlr(pairs, s0, s1);
    if (pairs.Pairs() > 0) {
        if (sprt.llr >= sprt.upper) sprt.decision = ESprtDecision::H1;
        else if (sprt.llr <= sprt.lower) sprt.decision = ESprtDecision::H0;
    }
    return sprt;
}

namespace {

// The elo1 between the scores `from` and `to` at which the ratio crosses `bound`, given that
// it lies on one side of the bound at `from` and on the other at `to`: bisection on the score.
double Crossing(const std::array<double, 5>& counts, double s0Likelihood, double from, double to, double bound) {
    double lambda = 0;
    const bool risingAtFrom = ConstrainedLogLikelihood(counts, from, lambda) - s0Likelihood < bound;
    for (int step = 0; step < 100; ++step) {
        const double middle = (from + to) / 2;
        const bool below = ConstrainedLogLikelihood(counts, middle, lambda) - s0Likelihood < bound;
        (below == risingAtFrom ? from : to) = middle;
    }
    return EloFromScore((from + to) / 2);
}

}  // namespace

SSprtReach SprtReach(const SPentanomial& pairs, const SSprtSettings& settings) {
    SSprtReach reach;
    if (pairs.Pairs() <= 0 || !SprtSettingsValid(settings)) return reach;
    const double lower = std::log(settings.beta / (1 - settings.alpha));
    const double upper = std::log((1 - settings.beta) / settings.alpha);
    const double s0 = ScoreFromElo(settings.elo0);
    // The ratio peaks where the constrained maximum is the unconstrained one: at the mean
    // of the counts with their pseudo-pairs; beyond it the ratio falls without end.
    double total = 0, sum = 0;
    for (size_t i = 0; i < 5; ++i) {
        total += pairs.counts[i] + pseudoPairs;
        sum += (pairs.counts[i] + pseudoPairs) * pairScores[i];
    }
    const double peak = sum / total;
    double lambda = 0;
    const double s0Likelihood = ConstrainedLogLikelihood(pairs.counts, s0, lambda);
    const auto ratio = [&](double s) {
        double multiplier = 0;
        return ConstrainedLogLikelihood(pairs.counts, s, multiplier) - s0Likelihood;
    };
    // Up to elo0 + 2000: beyond, an elo1 means nothing, and the score nears 1 too closely
    // for the maximum to be found.
    const double top = ScoreFromElo(settings.elo0 + maxReach);
    const double rising = std::min(peak, top);
    if (rising > s0 && ratio(rising) >= upper) {
        reach.h1From = Crossing(pairs.counts, s0Likelihood, s0, rising, upper);
        if (ratio(top) < upper) reach.h1To = Crossing(pairs.counts, s0Likelihood, rising, top, upper);
    }
    if (ratio(top) <= lower) reach.h0From = Crossing(pairs.counts, s0Likelihood, std::max(peak, s0), top, lower);
    return reach;
}

const char* DecisionName(ESprtDecision decision) {
    switch (decision) {
    case ESprtDecision::H0: return "H0";
    case ESprtDecision::H1: return "H1";
    default: return "none";
    }
}

}  // namespace VK::Tournament

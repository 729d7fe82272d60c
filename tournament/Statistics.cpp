#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <boost/math/distributions/normal.hpp>

namespace VK::Tournament {

namespace {

constexpr std::array<double, 5> pairScores = {0, 0.25, 0.5, 0.75, 1};
constexpr std::array<double, 3> gameScores = {0, 0.5, 1};

// Mean and variance of the scores with one pseudo-unit spread evenly over the outcomes, so
// that no count vector (all won, all even, none) claims a certain result. The interval of
// the mean is kept strictly inside (0, 1): its bounds are clamped a quarter of a pseudo-unit
// from the ends, beyond the regularised mean, which is at least half a unit from them.
template <size_t N>
SElo Estimate(const std::array<double, N>& counts, const std::array<double, N>& scores, double confidence) {
    double total = 0, sum = 0, squares = 0;
    for (size_t i = 0; i < N; ++i) {
        const double count = counts[i] + 1.0 / N;
        total += count;
        sum += count * scores[i];
        squares += count * scores[i] * scores[i];
    }
    const double mean = sum / total;
    const double variance = std::max(0.0, squares / total - mean * mean);
    const double error = std::sqrt(variance / total);
    const double margin = NormalQuantile(confidence) * error;
    const double edge = 0.25 / total;
    SElo elo;
    elo.elo = EloFromScore(mean);
    elo.low = EloFromScore(std::max(edge, mean - margin));
    elo.high = EloFromScore(std::min(1 - edge, mean + margin));
    elo.los = error > 0 ? boost::math::cdf(boost::math::normal(), (mean - 0.5) / error) : 0.5;
    return elo;
}

}  // namespace

double SResults::Score() const {
    const double games = Games();
    return games > 0 ? (wins + ties / 2) / games : 0.5;
}

double EloFromScore(double score) { return -400 * std::log10(1 / score - 1); }

double ScoreFromElo(double elo) { return 1 / (1 + std::pow(10.0, -elo / 400)); }

double NormalQuantile(double confidence) {
    return boost::math::quantile(boost::math::normal(), (1 + confidence) / 2);
}

SElo EloFromResults(const SResults& results, double confidence) {
    return Estimate<3>({results.losses, results.ties, results.wins}, gameScores, confidence);
}

double SPentanomial::Pairs() const {
    double total = 0;
    for (double count : counts) total += count;
    return total;
}

void SPentanomial::Add(double first, double second) {
    const long index = std::lround(2 * (first + second));
    counts[static_cast<size_t>(std::clamp(index, 0L, 4L))] += 1;
}

SPentanomial SPentanomial::Mirrored() const {
    SPentanomial mirrored;
    std::reverse_copy(counts.begin(), counts.end(), mirrored.counts.begin());
    return mirrored;
}

SElo EloFromPairs(const SPentanomial& pairs, double confidence) {
    return Estimate(pairs.counts, pairScores, confidence);
}

double SPairTable::Pairs() const {
    double total = 0;
    for (const auto& row : counts)
        for (double count : row) total += count;
    return total;
}

void SPairTable::Add(double asBlue, double asRed) {
    const auto index = [](double points) { return static_cast<size_t>(std::clamp(std::lround(2 * points), 0L, 2L)); };
    counts[index(asBlue)][index(asRed)] += 1;
}

SPairTable SPairTable::Mirrored() const {
    SPairTable mirrored;
    for (size_t u = 0; u < 3; ++u)
        for (size_t v = 0; v < 3; ++v) mirrored.counts[2 - v][2 - u] = counts[u][v];
    return mirrored;
}

SPentanomial SPairTable::Pentanomial() const {
    SPentanomial pairs;
    for (size_t u = 0; u < 3; ++u)
        for (size_t v = 0; v < 3; ++v) pairs.counts[u + v] += counts[u][v];
    return pairs;
}

SSideFreeElo SideFreeEloFromPairs(const SPairTable& pairs, double confidence) {
    // Moments of the two results of a pair, one pseudo-pair spread over the nine outcomes:
    // both mean scores stay inside (0, 1) and no variance is 0.
    double total = 0, blue = 0, red = 0, blueSquares = 0, redSquares = 0, product = 0;
    for (size_t u = 0; u < 3; ++u)
        for (size_t v = 0; v < 3; ++v) {
            const double count = pairs.counts[u][v] + 1.0 / 9, x = gameScores[u], y = gameScores[v];
            total += count;
            blue += count * x;
            red += count * y;
            blueSquares += count * x * x;
            redSquares += count * y * y;
            product += count * x * y;
        }
    blue /= total;
    red /= total;
    const double blueVariance = blueSquares / total - blue * blue, redVariance = redSquares / total - red * red;
    const double covariance = product / total - blue * red;
    // E = (logit(blue) + logit(red)) / 2 and A = (logit(blue) - logit(red)) / 2, in natural
    // units; d logit(s) / ds = 1 / (s (1 - s)).
    const double gb = 1 / (2 * blue * (1 - blue)), gr = 1 / (2 * red * (1 - red));
    const double logitBlue = std::log(blue / (1 - blue)), logitRed = std::log(red / (1 - red));
    const double shared = gb * gb * blueVariance + gr * gr * redVariance, crossed = 2 * gb * gr * covariance;
    const double z = NormalQuantile(confidence), eloPerNatural = 400 / std::numbers::ln10;
    const auto estimate = [&](double natural, double variance) {
        const double error = std::sqrt(std::max(variance, 0.0) / total);
        SElo elo;
        elo.elo = eloPerNatural * natural;
        elo.low = eloPerNatural * (natural - z * error);
        elo.high = eloPerNatural * (natural + z * error);
        elo.los = error > 0 ? boost::math::cdf(boost::math::normal(), natural / error) : 0.5;
        return elo;
    };
    return {estimate((logitBlue + logitRed) / 2, shared + crossed),
            estimate((logitBlue - logitRed) / 2, shared - crossed)};
}

}  // namespace VK::Tournament

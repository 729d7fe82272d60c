#include "Ratings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace VK::Tournament {

namespace {

using Matrix = std::vector<std::vector<double>>;

// The inverse of a small symmetric positive definite matrix, by Gauss-Jordan elimination
// with partial pivoting; false when it is singular.
bool Invert(Matrix a, Matrix& inverse) {
    const size_t n = a.size();
    inverse.assign(n, std::vector<double>(n, 0));
    for (size_t i = 0; i < n; ++i) inverse[i][i] = 1;
    for (size_t column = 0; column < n; ++column) {
        size_t pivot = column;
        for (size_t row = column + 1; row < n; ++row)
            if (std::abs(a[row][column]) > std::abs(a[pivot][column])) pivot = row;
        if (std::abs(a[pivot][column]) < 1e-300) return false;
        std::swap(a[pivot], a[column]);
        std::swap(inverse[pivot], inverse[column]);
        const double scale = a[column][column];
        for (size_t k = 0; k < n; ++k) a[column][k] /= scale, inverse[column][k] /= scale;
        for (size_t row = 0; row < n; ++row) {
            if (row == column || a[row][column] == 0) continue;
            const double factor = a[row][column];
            for (size_t k = 0; k < n; ++k) a[row][k] -= factor * a[column][k], inverse[row][k] -= factor * inverse[column][k];
        }
    }
    return true;
}

// Entrants that can be reached from `start` through pairs that met.
std::vector<bool> Component(const Matrix& games, size_t start) {
    std::vector<bool> seen(games.size(), false);
    std::vector<size_t> todo = {start};
    seen[start] = true;
    while (!todo.empty()) {
        const size_t i = todo.back();
        todo.pop_back();
        for (size_t j = 0; j < games.size(); ++j)
            if (games[i][j] > 0 && !seen[j]) seen[j] = true, todo.push_back(j);
    }
    return seen;
}

}  // namespace

std::vector<SRating> BradleyTerry(const std::vector<std::vector<SResults>>& results, double confidence) {
    const size_t n = results.size();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const double eloPerNatural = 400 / std::numbers::ln10;
    std::vector<SRating> ratings(n, SRating{0, -infinity, infinity});

    // Games and points per pair, with the pseudo-tie of every pair that met.
    Matrix games(n, std::vector<double>(n, 0));
    std::vector<double> points(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const SResults& r = results[i][j];
            if (r.Games() <= 0) continue;
            games[i][j] = games[j][i] = r.Games() + 1;
            points[i] += r.wins + r.ties / 2 + 0.5;
            points[j] += r.losses + r.ties / 2 + 0.5;
        }

    // Only the entrants linked to the first one who played are on one scale; the others
    // keep rating 0 and an infinite interval.
    size_t first = n;
    for (size_t i = 0; i < n && first == n; ++i)
        if (points[i] > 0) first = i;
    if (first == n) return ratings;
    const std::vector<bool> linked = Component(games, first);
    std::vector<size_t> members;
    for (size_t i = 0; i < n; ++i)
        if (linked[i]) members.push_back(i);
    const size_t m = members.size();
    if (m < 2) return ratings;

    // Minorisation-maximisation: gamma_i <- W_i / sum_j n_ij / (gamma_i + gamma_j),
    // renormalised to a geometric mean of 1 after each sweep.
    std::vector<double> gamma(n, 1);
    for (int sweep = 0; sweep < 100000; ++sweep) {
        double change = 0;
        for (size_t i : members) {
            double denominator = 0;
            for (size_t j : members)
                if (games[i][j] > 0) denominator += games[i][j] / (gamma[i] + gamma[j]);
            const double next = points[i] / denominator;
            change = std::max(change, std::abs(std::log(next / gamma[i])));
            gamma[i] = next;
        }
        double logMean = 0;
        for (size_t i : members) logMean += std::log(gamma[i]);
        logMean /= static_cast<double>(m);
        for (size_t i : members) gamma[i] /= std::exp(logMean);
        if (change < 1e-12) break;
    }

    // Information matrix of the natural-log strengths; its null space is the common shift,
    // removed by the centring: the covariance of the centred strengths is (I + J/m)^-1 - J/m.
    Matrix information(m, std::vector<double>(m, 1.0 / static_cast<double>(m)));
    for (size_t a = 0; a < m; ++a)
        for (size_t b = 0; b < m; ++b) {
            const size_t i = members[a], j = members[b];
            if (i == j || games[i][j] <= 0) continue;
            const double p = gamma[i] / (gamma[i] + gamma[j]);
            const double weight = games[i][j] * p * (1 - p);
            information[a][a] += weight;
            information[a][b] -= weight;
        }
    Matrix covariance;
    const bool invertible = Invert(information, covariance);
    const double z = NormalQuantile(confidence);
    for (size_t a = 0; a < m; ++a) {
        SRating& rating = ratings[members[a]];
        rating.rating = eloPerNatural * std::log(gamma[members[a]]);
        if (!invertible) continue;
        const double spread = z * std::sqrt(std::max(0.0, covariance[a][a] - 1.0 / static_cast<double>(m)));
        rating.low = rating.rating - eloPerNatural * spread;
        rating.high = rating.rating + eloPerNatural * spread;
    }
    return ratings;
}

}  // namespace VK::Tournament

// The side-aware Bradley-Terry fit as a ladder refreshes its ratings: 1,000 entrants, one
// match for every entrant against every other on each side (999,000 matches over 499,500
// pairings), intervals included, against one dense Cholesky factorisation of a matrix of
// the fit's size, which the intervals need at least once.
#include <random>
#include <vector>

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include "AllocationCounter.h"
#include "Ratings.h"
#include "Registration.h"

namespace VK::Bench {

namespace {

constexpr size_t entrants = 1000;

// Strengths spread 200 Elo, blue 100 Elo stronger, one match per ordered pair.
const std::vector<std::vector<Tournament::SResults>>& LadderResults() {
    static const auto results = [] {
        std::mt19937_64 random(1);
        std::normal_distribution<double> strength(0, 200);
        std::uniform_real_distribution<double> uniform(0, 1);
        std::vector<double> truth(entrants);
        for (double& t : truth) t = strength(random);
        std::vector<std::vector<Tournament::SResults>> table(entrants, std::vector<Tournament::SResults>(entrants));
        for (size_t blue = 0; blue < entrants; ++blue)
            for (size_t red = 0; red < entrants; ++red) {
                if (blue == red) continue;
                const bool won = uniform(random) < Tournament::ScoreFromElo(truth[blue] + 100 - truth[red]);
                (won ? table[blue][red].wins : table[blue][red].losses) += 1;
            }
        return table;
    }();
    return results;
}

void Fit(benchmark::State& state) {
    const auto& results = LadderResults();
    const CAllocationProbe probe;
    for (auto _ : state) benchmark::DoNotOptimize(Tournament::BradleyTerry(results));
    probe.Report(state);
}

// An information matrix of the same shape: a weighted graph Laplacian of every pair, the
// centring term and a row for the side.
void Cholesky(benchmark::State& state) {
    const auto n = static_cast<Eigen::Index>(entrants + 1);
    std::mt19937_64 random(2);
    std::uniform_real_distribution<double> weight(0.05, 0.25);
    Eigen::MatrixXd information = Eigen::MatrixXd::Constant(n, n, 1.0 / static_cast<double>(entrants));
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = i + 1; j < n; ++j) {
            const double w = weight(random);
            information(i, j) -= w;
            information(j, i) -= w;
            information(i, i) += w;
            information(j, j) += w;
        }
    Eigen::LLT<Eigen::MatrixXd> factor(n);
    for (auto _ : state) {
        factor.compute(information);
        benchmark::DoNotOptimize(factor.matrixLLT().data());
    }
    if (factor.info() != Eigen::Success) state.SkipWithError("not positive definite");
}

}  // namespace

void RegisterRatings(CFigureBook& book) {
    Register("BradleyTerry/entrants:1000", Fit);
    Register("Cholesky/size:1001", Cholesky);
    book.Add(
        {"ratings, 1000 entrants, 1M matches", "BradleyTerry/entrants:1000", "Cholesky/size:1001", 15.0, false, ""});
}

}  // namespace VK::Bench

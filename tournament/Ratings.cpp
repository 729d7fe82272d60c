#include "Ratings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>

#include <Eigen/Cholesky>
#include <Eigen/Core>

namespace VK::Tournament {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
const double eloPerNatural = 400 / std::numbers::ln10;

// One pairing, a < b, both sides: [0] with a as blue, [1] with b as blue. Games and a's
// points, the pseudo-tie included.
struct SCell {
    uint32_t a = 0, b = 0;
    double games[2] = {0, 0};
    double points[2] = {0, 0};
};

// Adds `r` (blue's results) to the cell of blue and red, a < b being the cell's order.
void AddTo(SCell& cell, bool aIsBlue, const SResults& r) {
    const size_t side = aIsBlue ? 0 : 1;
    cell.games[side] += r.Games();
    cell.points[side] += aIsBlue ? r.wins + r.ties / 2 : r.losses + r.ties / 2;
}

// Entrants linked to the first one who played, in increasing order.
std::vector<uint32_t> LinkedMembers(size_t n, const std::vector<SCell>& cells) {
    std::vector<uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    const auto root = [&](uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    uint32_t first = static_cast<uint32_t>(n);
    for (const SCell& cell : cells) {
        first = std::min(first, cell.a);
        parent[root(cell.a)] = root(cell.b);
    }
    std::vector<uint32_t> members;
    if (first == n) return members;
    for (uint32_t i = 0; i < n; ++i)
        if (root(i) == root(first)) members.push_back(i);
    return members;
}

// The log-likelihood of the cells, its gradient and its information matrix (the negative
// Hessian) in the log-strengths of the members and, last, the log of the side advantage.
// Everything is allocated once; each pass only refills.
class CFit {
public:
    CFit(std::vector<SCell> cells, size_t members, bool sideTerm)
        : cells(std::move(cells)),
          m(members),
          size(members + (sideTerm ? 1 : 0)),
          side(sideTerm),
          x(Eigen::VectorXd::Zero(static_cast<Eigen::Index>(size))),
          gradient(size),
          step(size),
          trial(size),
          information(size, size),
          diagonal(size),
          sideColumn(size) {}

    void Solve();
    // The rating of member k and the side advantage, natural units; their variances.
    double Strength(size_t k) const { return x[static_cast<Eigen::Index>(k)]; }
    double Side() const { return side ? x[static_cast<Eigen::Index>(m)] : 0; }
    bool Variances(std::vector<double>& variances);

private:
    void Pass(const Eigen::VectorXd& at, bool withInformation);
    double LogLikelihood(const Eigen::VectorXd& at) const;
    bool Factor();
    void Start();

    std::vector<SCell> cells;
    size_t m, size;
    bool side;
    Eigen::VectorXd x, gradient, step, trial;
    Eigen::MatrixXd information;  // lower triangle only
    Eigen::VectorXd diagonal, sideColumn;
    Eigen::LLT<Eigen::MatrixXd> factor;
    Eigen::VectorXd factoredAt;
};

// Cells are in order of a then b, and a < b: the writes into column a of the lower
// triangle (column-major) run down the column.
void CFit::Pass(const Eigen::VectorXd& at, bool withInformation) {
    gradient.setZero();
    if (withInformation) {
        information.triangularView<Eigen::Lower>().setZero();
        diagonal.setZero();
        sideColumn.setZero();
    }
    // With e = exp(-z), p = 1 / (1 + e) and 1 - p = e p keep their precision at both ends;
    // one exponential serves both sides (z = d + eta and d - eta). The clamps only keep e
    // finite where p is 0 or 1 to double precision anyway.
    const double eta = side ? at[static_cast<Eigen::Index>(m)] : 0;
    const double asBlue = std::exp(-std::clamp(eta, -50.0, 50.0)), asRed = 1 / asBlue;
    double sideGradient = 0, sideInformation = 0;
    for (const SCell& cell : cells) {
        const double e = std::exp(-std::clamp(at[cell.a] - at[cell.b], -600.0, 600.0));
        double residual[2], weight[2];
        for (size_t s = 0; s < 2; ++s) {
            const double es = e * (s == 0 ? asBlue : asRed);
            const double p = 1 / (1 + es);
            residual[s] = cell.points[s] - cell.games[s] * p;
            weight[s] = cell.games[s] * p * (es * p);
        }
        const double r = residual[0] + residual[1];
        gradient[cell.a] += r;
        gradient[cell.b] -= r;
        sideGradient += residual[0] - residual[1];
        if (!withInformation) continue;
        const double w = weight[0] + weight[1], sw = weight[0] - weight[1];
        diagonal[cell.a] += w;
        diagonal[cell.b] += w;
        information(cell.b, cell.a) -= w;
        sideColumn[cell.a] += sw;
        sideColumn[cell.b] -= sw;
        sideInformation += w;
    }
    if (side) gradient[static_cast<Eigen::Index>(m)] = sideGradient;
    if (!withInformation) return;
    // The common shift of the strengths changes nothing; J/m on their block removes that
    // null space without touching anything else (docs/tournament.md).
    const double shift = 1.0 / static_cast<double>(m);
    const auto members = static_cast<Eigen::Index>(m);
    for (Eigen::Index column = 0; column < members; ++column) {
        information.col(column).segment(column, members - column).array() += shift;
        information(column, column) += diagonal[column];
    }
    if (side) {
        information.row(members).head(members) = sideColumn.head(members).transpose();
        information(members, members) = sideInformation;
    }
}

double CFit::LogLikelihood(const Eigen::VectorXd& at) const {
    const double eta = side ? at[static_cast<Eigen::Index>(m)] : 0;
    double sum = 0;
    for (const SCell& cell : cells) {
        const double d = at[cell.a] - at[cell.b];
        for (size_t s = 0; s < 2; ++s) {
            const double z = s == 0 ? d + eta : d - eta;
            const double soft = std::log1p(std::exp(-std::abs(z)));
            // log p = -(max(-z, 0) + soft), log(1 - p) = -(max(z, 0) + soft)
            sum -= cell.points[s] * (std::max(-z, 0.0) + soft) +
                   (cell.games[s] - cell.points[s]) * (std::max(z, 0.0) + soft);
        }
    }
    return sum;
}

// Where Newton's method starts: each strength the logit of the entrant's score against
// the field, the side advantage the logit of blue's score. Close to the solution where
// the entrants met much the same field; a start at 0 would take a few more factorisations.
void CFit::Start() {
    std::vector<double> points(m, 0), games(m, 0);
    double bluePoints = 0, blueGames = 0;
    for (const SCell& cell : cells) {
        const double pointsOfA = cell.points[0] + cell.points[1], all = cell.games[0] + cell.games[1];
        points[cell.a] += pointsOfA;
        games[cell.a] += all;
        points[cell.b] += all - pointsOfA;
        games[cell.b] += all;
        bluePoints += cell.points[0] + cell.games[1] - cell.points[1];
        blueGames += all;
    }
    double mean = 0;
    for (size_t k = 0; k < m; ++k) {
        const double score = points[k] / games[k];
        x[static_cast<Eigen::Index>(k)] = std::log(score / (1 - score));
        mean += x[static_cast<Eigen::Index>(k)] / static_cast<double>(m);
    }
    x.head(static_cast<Eigen::Index>(m)).array() -= mean;
    if (side) x[static_cast<Eigen::Index>(m)] = std::log(bluePoints / (blueGames - bluePoints));
}

bool CFit::Factor() {
    factor.compute(information);
    if (factor.info() == Eigen::Success) return true;
    // Weights that underflowed can leave the matrix singular to working precision.
    information.diagonal().array() += 1e-9 * (1 + information.diagonal().cwiseAbs().maxCoeff());
    factor.compute(information);
    return factor.info() == Eigen::Success;
}

// Newton's method with the factorisation kept while it still contracts well: a step with
// an old factor costs one pass over the cells, a new factor a dense Cholesky. Each step
// is kept only if it raises the likelihood (halved otherwise), so the fit cannot diverge.
void CFit::Solve() {
    Start();
    Pass(x, true);
    if (!Factor()) return;
    factoredAt = x;
    double previous = infinity;
    for (int iteration = 0; iteration < 500; ++iteration) {
        step = factor.solve(gradient);
        double length = step.cwiseAbs().maxCoeff();
        if (length > 0.25 * previous && factoredAt != x) {
            // The old factor no longer contracts fast enough: a new one, where we are.
            Pass(x, true);
            if (!Factor()) return;
            factoredAt = x;
            step = factor.solve(gradient);
            length = step.cwiseAbs().maxCoeff();
        }
        if (!(length > 1e-10)) break;
        // Along the step the likelihood is concave: a rising slope at the end of the step
        // proves a gain; otherwise compare the likelihoods.
        double scale = 1;
        for (int halving = 0; halving < 60; ++halving, scale /= 2) {
            trial = x + scale * step;
            Pass(trial, false);
            if (gradient.dot(step) >= 0 || LogLikelihood(trial) >= LogLikelihood(x)) break;
        }
        x = trial;
        previous = scale * length;
        if (previous <= 1e-10) break;
    }
}

// Variances of the centred strengths and of the side advantage: the diagonal of the
// inverse of the information matrix (with J/m, less 1/m on the strengths), from the
// Cholesky factor at the solution: diag(A^-1)_k = |L^-1 e_k|^2, solved in blocks of
// columns, each only below its first row.
bool CFit::Variances(std::vector<double>& variances) {
    Pass(x, true);
    if (!Factor()) return false;
    const auto n = static_cast<Eigen::Index>(size);
    const Eigen::MatrixXd& l = factor.matrixLLT();
    constexpr Eigen::Index block = 64;
    Eigen::MatrixXd columns;
    variances.assign(size, 0);
    for (Eigen::Index first = 0; first < n; first += block) {
        const Eigen::Index width = std::min(block, n - first), rows = n - first;
        columns.setIdentity(rows, width);
        l.bottomRightCorner(rows, rows).triangularView<Eigen::Lower>().solveInPlace(columns);
        for (Eigen::Index k = 0; k < width; ++k)
            variances[static_cast<size_t>(first + k)] = columns.col(k).squaredNorm();
    }
    for (size_t k = 0; k < m; ++k) variances[k] -= 1.0 / static_cast<double>(m);
    return true;
}

SRatings Fit(size_t n, std::vector<SCell> cells, double confidence, bool sideTerm) {
    SRatings ratings;
    ratings.entrants.assign(n, SRating{0, -infinity, infinity});
    ratings.side = sideTerm ? SRating{0, -infinity, infinity} : SRating{0, 0, 0};
    // One pseudo-game, tied, for each entrant, spread over the opponents it met: a pair
    // that met gets 2 / (d_a + d_b) of one (d the opponents each met), half on each side.
    // Per entrant, not per pair: with few games per pair a tie per pair would pull every
    // rating and the side advantage towards 0.
    std::vector<double> opponents(n, 0);
    for (const SCell& cell : cells) opponents[cell.a] += 1, opponents[cell.b] += 1;
    for (SCell& cell : cells) {
        const double pseudo = 2 / (opponents[cell.a] + opponents[cell.b]);
        for (size_t s = 0; s < 2; ++s) cell.games[s] += pseudo / 2, cell.points[s] += pseudo / 4;
    }

    const std::vector<uint32_t> members = LinkedMembers(n, cells);
    if (members.size() < 2) return ratings;
    std::vector<uint32_t> index(n, UINT32_MAX);
    for (size_t k = 0; k < members.size(); ++k) index[members[k]] = static_cast<uint32_t>(k);
    std::erase_if(cells, [&](const SCell& cell) { return index[cell.a] == UINT32_MAX; });
    for (SCell& cell : cells) cell.a = index[cell.a], cell.b = index[cell.b];

    CFit fit(std::move(cells), members.size(), sideTerm);
    fit.Solve();
    std::vector<double> variances;
    const bool intervals = fit.Variances(variances);
    const double z = NormalQuantile(confidence);
    const auto rate = [&](double natural, size_t k) {
        SRating rating{eloPerNatural * natural, -infinity, infinity};
        if (!intervals) return rating;
        const double spread = eloPerNatural * z * std::sqrt(std::max(0.0, variances[k]));
        rating.low = rating.rating - spread;
        rating.high = rating.rating + spread;
        return rating;
    };
    for (size_t k = 0; k < members.size(); ++k) ratings.entrants[members[k]] = rate(fit.Strength(k), k);
    if (sideTerm) ratings.side = rate(fit.Side(), members.size());
    return ratings;
}

}  // namespace

SRatings BradleyTerry(const std::vector<std::vector<SResults>>& results, double confidence, bool sideTerm) {
    const size_t n = results.size();
    std::vector<SCell> cells;
    cells.reserve(n * (n - 1) / 2);
    // In tiles, so that the transposed reads results[b][a] stay in the cache.
    constexpr size_t tile = 64;
    for (size_t firstA = 0; firstA < n; firstA += tile)
        for (size_t firstB = firstA; firstB < n; firstB += tile)
            for (size_t a = firstA; a < std::min(firstA + tile, n); ++a)
                for (size_t b = std::max(firstB, a + 1); b < std::min(firstB + tile, n); ++b) {
                    const SResults& asBlue = results[a][b];
                    const SResults& asRed = results[b][a];
                    if (asBlue.Games() <= 0 && asRed.Games() <= 0) continue;
                    SCell& cell = cells.emplace_back();
                    cell.a = static_cast<uint32_t>(a);
                    cell.b = static_cast<uint32_t>(b);
                    AddTo(cell, true, asBlue);
                    AddTo(cell, false, asRed);
                }
    return Fit(n, std::move(cells), confidence, sideTerm);
}

SRatings BradleyTerry(size_t entrants, const std::vector<SSidedResults>& results, double confidence, bool sideTerm) {
    std::vector<const SSidedResults*> sorted;
    sorted.reserve(results.size());
    for (const SSidedResults& r : results)
        if (r.blue != r.red && r.blue < entrants && r.red < entrants && r.results.Games() > 0) sorted.push_back(&r);
    const auto key = [](const SSidedResults* r) {
        return std::pair(std::min(r->blue, r->red), std::max(r->blue, r->red));
    };
    std::sort(sorted.begin(), sorted.end(), [&](auto* x, auto* y) { return key(x) < key(y); });
    std::vector<SCell> cells;
    for (const SSidedResults* r : sorted) {
        const auto [a, b] = key(r);
        if (cells.empty() || cells.back().a != a || cells.back().b != b) {
            cells.emplace_back();
            cells.back().a = static_cast<uint32_t>(a);
            cells.back().b = static_cast<uint32_t>(b);
        }
        AddTo(cells.back(), r->blue == a, r->results);
    }
    return Fit(entrants, std::move(cells), confidence, sideTerm);
}

}  // namespace VK::Tournament

// The sequential probability ratio test of an A/B test over pentanomial pair results: the
// exact generalised log-likelihood ratio (the pair distribution of greatest likelihood with
// mean score s1 against the one with mean s0), and the normal approximation beside it for
// comparison. docs/tournament.md derives both.
#pragma once

#include <array>
#include <optional>

#include "Statistics.h"

namespace VK::Tournament {

enum class ESprtDecision { None, H0, H1 };

struct SSprtSettings {
    double elo0 = 0;
    double elo1 = 10;
    double alpha = 0.05;
    double beta = 0.05;
};

struct SSprt {
    double llr = 0;        // exact: what decides
    double llrNormal = 0;  // normal approximation, shown beside it
    double lower = 0;      // log(beta / (1 - alpha)): at or below, H0 is accepted
    double upper = 0;      // log((1 - beta) / alpha): at or above, H1 is accepted
    ESprtDecision decision = ESprtDecision::None;
};

// Bounds for the settings; false when alpha or beta is outside (0, 1) or their sum is not
// below 1, or elo0 is not below elo1.
bool SprtSettingsValid(const SSprtSettings& settings);

// The greatest log-likelihood of the pair counts among pair distributions with mean score
// `mean`, less that of the counts' own frequencies (so at most 0). Every outcome gets
// `pseudoPairs` more pairs, one pseudo-pair spread over the five as for every estimate:
// without them a mean outside the outcomes seen has no maximum, and a run of even pairs
// would pass for a distribution without spread (docs/tournament.md, error rates).
// `lambda` is the multiplier of the mean's constraint: the start of the search, and the
// solution afterwards.
constexpr double pseudoPairs = 0.2;
double ConstrainedLogLikelihood(const std::array<double, 5>& counts, double mean, double& lambda);

// The exact log-likelihood ratio of mean score s1 against s0 for the counts, remembering
// its multipliers between calls: a sequence of growing counts solves in few steps.
class CExactLlr {
public:
    CExactLlr(double s0, double s1) : s0(s0), s1(s1) {}
    double operator()(const std::array<double, 5>& counts);

private:
    double s0, s1;
    double lambda0 = 0, lambda1 = 0;
};

// The normal approximation: P (s1 - s0) (2 mean - s0 - s1) / (2 var), mean and variance
// taken with one pseudo-pair spread over the five outcomes.
double NormalLlr(const SPentanomial& pairs, double s0, double s1);

// Both ratios of H1 (elo1) against H0 (elo0) for the pairs, and the decision the exact one
// gives at the bounds.
SSprt Sprt(const SPentanomial& pairs, const SSprtSettings& settings);

const char* DecisionName(ESprtDecision decision);

// The values of elo1 (elo0, alpha and beta as set) at which these pairs would already
// decide, looked for up to elo0 + maxReach. The exact ratio rises with elo1 up to the Elo of
// the pairs' mean score and falls beyond it, so H1 holds on one interval of elo1 and H0
// from some elo1 on. Empty without pairs.
constexpr double maxReach = 2000;
struct SSprtReach {
    std::optional<double> h1From;  // H1 accepted for elo1 from it
    std::optional<double> h1To;    // up to it; none: up to elo0 + maxReach at least
    std::optional<double> h0From;  // H0 accepted for every elo1 from it on
};
SSprtReach SprtReach(const SPentanomial& pairs, const SSprtSettings& settings);

}  // namespace VK::Tournament

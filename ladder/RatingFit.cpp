#include "RatingFit.h"

namespace VK::Ladder {

std::vector<Tournament::SRating> FitRatings(size_t versions, const std::vector<SPairResult>& results) {
    std::vector<Tournament::SSidedResults> sided;
    sided.reserve(results.size());
    for (const SPairResult& r : results) sided.push_back({r.a, r.b, {r.wins, r.ties, r.losses}});
    // The stored results do not say which side each match was played on yet.
    return Tournament::BradleyTerry(versions, sided, 0.95, false).entrants;
}

}  // namespace VK::Ladder

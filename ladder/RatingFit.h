// The ladder's ratings: the tournament's Bradley-Terry fit over the counted results between
// the versions that play. The one place the ladder calls the fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Ratings.h"

namespace VK::Ladder {

// Counted results of version index a against index b (a < b): wins are a's.
struct SPairResult {
    size_t a = 0, b = 0;
    double wins = 0, ties = 0, losses = 0;
};

std::vector<Tournament::SRating> FitRatings(size_t versions, const std::vector<SPairResult>& results);

}  // namespace VK::Ladder

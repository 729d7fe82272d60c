// The ladder's ratings: the tournament's Bradley-Terry fit, with its advantage for the blue
// side, over the counted results between the versions that play. The one place the ladder
// calls the fit.
#pragma once

#include <cstddef>
#include <vector>

#include "Ratings.h"

namespace VK::Ladder {

// `results`: counted matches by side, versions by their index (below `versions`).
Tournament::SRatings FitRatings(size_t versions, const std::vector<Tournament::SSidedResults>& results);

}  // namespace VK::Ladder

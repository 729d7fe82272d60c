// Ratings on one scale for round robins and gauntlets: a maximum-likelihood Bradley-Terry
// fit over every counted match (a tie is half a win for each side), on the Elo scale,
// with intervals from the fit's information matrix. docs/tournament.md gives the method.
#pragma once

#include <vector>

#include "Statistics.h"

namespace VK::Tournament {

struct SRating {
    double rating = 0;  // Elo scale; the entrants' ratings average 0
    double low = 0;
    double high = 0;
};

// results[i][j], i < j: the results of entrant i against entrant j (wins are i's); the
// entries with i >= j are not read. Each pair of entrants that met also gets one pseudo-match, tied, so that an entrant who won or lost
// everything still has a finite rating. An entrant who met nobody gets rating 0 and an
// infinite interval.
std::vector<SRating> BradleyTerry(const std::vector<std::vector<SResults>>& results, double confidence = 0.95);

}  // namespace VK::Tournament

// Ratings on one scale for round robins, gauntlets and ladders: a maximum-likelihood
// Bradley-Terry fit over every counted match (a tie is half a win for each side) with one
// advantage for the blue side estimated jointly, so that the entrants' ratings are free of
// the side they played. Intervals come from the fit's information matrix.
// docs/tournament.md gives the method.
// Is: plain arithmetic over counts, fast enough for a thousand entrants and half a million
// pairings (one dense Cholesky factorisation of the information matrix dominates). Is not:
// I/O, nor a record of matches.
#pragma once

#include <cstddef>
#include <vector>

#include "Statistics.h"

namespace VK::Tournament {

struct SRating {
    double rating = 0;  // Elo scale
    double low = 0;
    double high = 0;
};

struct SRatings {
    // Side-free: entrant i beats j with probability S(rating_i - rating_j) on neutral
    // ground. The entrants linked to the first one who played average 0; an entrant not
    // linked to them by any match has rating 0 and an infinite interval.
    std::vector<SRating> entrants;
    // How much stronger an entrant plays as blue than as red, in Elo: as blue, i scores
    // S(rating_i + side - rating_j). 0 with an interval of no width when not fitted; 0 with
    // an infinite interval when nobody played.
    SRating side;
};

// Results of one pairing with its sides; wins, ties and losses are blue's.
struct SSidedResults {
    size_t blue = 0, red = 0;
    SResults results;
};

// results[i][j], i != j: the results of entrant i playing blue against entrant j playing red
// (wins are i's). The matrix is square, one row per entrant; the diagonal is not read.
// Each entrant also gets one pseudo-match, tied, spread over the opponents it met and half
// on each side, so that an entrant who won or lost everything, and a side that won
// everything, still have finite ratings. `sideTerm` false fits the strengths alone (the side advantage held
// at 0), for results whose sides are unknown or for comparison. Called by the tournament's
// report and by the ladder server on every refresh.
SRatings BradleyTerry(const std::vector<std::vector<SResults>>& results, double confidence = 0.95,
                      bool sideTerm = true);

// The same from a list of pairings in any order (entries of one pairing and side add up),
// for callers that hold sparse results: `entrants` is the number of entrants.
SRatings BradleyTerry(size_t entrants, const std::vector<SSidedResults>& results, double confidence = 0.95,
                      bool sideTerm = true);

}  // namespace VK::Tournament

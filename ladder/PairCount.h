// Which settled pairs count, and the results they add up to. A pair's points come from its
// two matches as a tournament scores them; whether a repeated pair counts is the
// tournament's repeat rule, kept per side assignment (map, and seed for a generated map;
// rules; who is blue in the first match) in side_assignments. Counted results go by side
// into side_results (what the fit reads) and by pair of versions into pair_results (records
// and the scheduler's meetings).
// Is: the one place those tables change, inside the caller's transaction. Is not: the
// scheduling of pairs, nor the fit.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "Database.h"

namespace VK::Ladder {

// The points of the pair's version a (blue in the pair's first match) in its first and in
// its second match; none when either match counts for nobody or is not settled.
std::optional<std::pair<double, double>> PairPoints(CDatabase& db, int64_t pair);

// A settled pair with `points` goes to its side assignment: counted, or left out as a repeat
// of the assignment's first pair, and earlier repeats counted after all when this pair
// differs from them. Sets the pair's counted, repeats and assignment.
void CountPair(CDatabase& db, int64_t pair, std::pair<double, double> points);

// Counts every settled pair again from its matches, in the order they were made (a
// migration that changed how results are kept).
void RecountPairs(CDatabase& db);

}  // namespace VK::Ladder

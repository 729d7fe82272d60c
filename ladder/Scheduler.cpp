/*
 * Chooses whom to pair with plain arithmetic. The focus is found in one pass that keeps the best
 * candidate so far. The opponent is ranked by rating gap plus metPenalty for each earlier meeting,
 * and is drawn uniformly among the `nearest` smallest distances.
 */
#include "Scheduler.h"

#include <algorithm>
#include <cmath>

namespace VK::Ladder {

namespace {

// Opponents drawn among this many nearest.
constexpr size_t nearest = 3;
// Elo points one earlier meeting counts as, when ranking opponents by nearness.
constexpr double metPenalty = 25;

}  // namespace

std::optional<size_t> ChooseFocus(const std::vector<SCandidate>& candidates, int32_t placementPairs) {
    if (candidates.size() < 2) return std::nullopt;
    size_t best = 0;
    auto placing = [&](const SCandidate& c) { return c.pairs < placementPairs; };
    for (size_t i = 1; i < candidates.size(); ++i) {
        const SCandidate &c = candidates[i], &b = candidates[best];
        // A candidate still in placement always beats one that is not.
        if (placing(c) != placing(b)) {
            if (placing(c)) best = i;
            continue;
        }
        if (placing(c)) {
            // Among placing candidates the fewest pairs wins, then the lowest version id, so the
            // choice does not depend on input order.
            if (c.pairs < b.pairs || (c.pairs == b.pairs && c.version < b.version)) best = i;
            continue;
        }
        // Infinite widths (unrated) tie with each other and fall through to pairs, then version.
        if (c.width > b.width ||
            (c.width == b.width && (c.pairs < b.pairs || (c.pairs == b.pairs && c.version < b.version))))
            best = i;
    }
    return best;
}

size_t ChooseOpponent(const std::vector<SCandidate>& candidates, size_t focus, const std::map<int64_t, int64_t>& met,
                      std::mt19937_64& random) {
    std::vector<std::pair<double, size_t>> ranked;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i == focus) continue;
        const auto meetings = met.find(candidates[i].version);
        // E.g. a gap of 40 with 2 earlier meetings gives 40 + 2 × 25 = 90, so an unmet opponent 80
        // away ranks first.
        const double distance = std::abs(candidates[i].rating - candidates[focus].rating) +
                                metPenalty * static_cast<double>(meetings == met.end() ? 0 : meetings->second);
        ranked.push_back({distance, i});
    }
    // ChooseFocus returns an index only for two or more candidates, so for such a focus the pool
    // holds at least one entry.
    const size_t pool = std::min(nearest, ranked.size());
    // Only the first `pool` entries are sorted, and equal distances order by index.
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(pool), ranked.end());
    return ranked[std::uniform_int_distribution<size_t>(0, pool - 1)(random)].second;
}

}  // namespace VK::Ladder

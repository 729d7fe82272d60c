// Whom to pair next, as plain arithmetic over the versions that may play. The aim is that
// ratings become certain fastest: a new version first plays its placement (the one with the
// fewest pairs goes first), then the version whose rating is least certain (the widest
// interval; among equals the fewest pairs), each against an opponent drawn from those rated
// nearest to it, the ones it has met least preferred. A pair of near equals tells the most
// about both (the outcome is least predictable), and spreading opponents keeps one rival
// from deciding a rating.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace VK::Ladder {

struct SCandidate {
    int64_t version = 0;
    double rating = 0;
    double width = 0;   // of the 95 % interval; infinite when unrated
    int64_t pairs = 0;  // played or in play
};

// The index of the version to pair next; none when fewer than two may play.
std::optional<size_t> ChooseFocus(const std::vector<SCandidate>& candidates, int32_t placementPairs);

// Its opponent's index: `met[version]` is how many pairs the focus has had against each
// version. Drawn at random among the few nearest in rating.
size_t ChooseOpponent(const std::vector<SCandidate>& candidates, size_t focus, const std::map<int64_t, int64_t>& met,
                      std::mt19937_64& random);

}  // namespace VK::Ladder

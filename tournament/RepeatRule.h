// Whether the repeated pairs of one side assignment count (docs/tournament.md): the pairs of
// one map and rules with the same entrant on each side. Where every pair so far played the
// same two matches (known fingerprints), the seeds did not vary them: its first pair counts,
// once. Where any pair differs or has no fingerprint, every pair counts.
// Is: the rule over one side assignment as its pairs come in, in any order; the tournament's
// report and the ladder server both keep their side assignments with it. Is not: which side
// assignment a pair belongs to, nor the pairs' points.
#pragma once

#include <cstdint>
#include <string>

namespace VK::Tournament {

struct SRepeatRule {
    std::string fingerprints;  // the first pair's two, "" when unknown
    bool same = true;          // every pair so far had `fingerprints`, known
    int64_t pairs = 0;

    // A pair whose matches both count, by their fingerprints ("" when unknown).
    void Add(const std::string& first, const std::string& second);
    // Only the first pair counts; otherwise every pair does.
    bool Once() const { return same && pairs > 1; }
};

}  // namespace VK::Tournament

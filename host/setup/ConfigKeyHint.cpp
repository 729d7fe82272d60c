/*
 * Suggests a known config key for an unknown one, using a case-insensitive edit distance that
 * counts insertions, deletions, substitutions and swaps of two adjacent letters, measured against
 * every entry of the key table.
 */
#include "ConfigKeyHint.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "ConfigKeys.h"

namespace VK {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance with transpositions, ignoring case: "Rendrer" and "renderer" are both one
// slip away from "Renderer".
size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of two neighbouring letters costs 1 instead of the 2 substitutions it would
            // otherwise take: "Mpa" is 1 from "Map".
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

bool IsKnownConfigKey(std::string_view key) {
    return FindConfigKey(key) != nullptr;
}

std::string NearestConfigKey(std::string_view key) {
    // Longer keys get no hint, which also bounds the size of the distance matrix.
    if (key.size() > 64) return {};
    std::string best;
    // Only a distance below max(2, size/3) + 1 is kept. For "Rendrer" (7 characters) that bound is
    // 3, so up to 2 edits; a 12-character key allows up to 4.
    size_t bestDistance = std::max<size_t>(2, key.size() / 3) + 1;
    for (const SConfigKey& known : ConfigKeys()) {
        const size_t distance = Distance(key, known.name);
        // The strict comparison keeps the earlier table entry when two keys are equally near.
        if (distance < bestDistance) best = known.name, bestDistance = distance;
    }
    return best;
}

}  // namespace VK

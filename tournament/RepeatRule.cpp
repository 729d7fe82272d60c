/*
 * Keeps the first pair's joined fingerprints and clears `same` once a later pair lacks them or
 * differs.
 */
#include "RepeatRule.h"

namespace VK::Tournament {

void SRepeatRule::Add(const std::string& first, const std::string& second) {
    const bool known = !first.empty() && !second.empty();
    const std::string both = known ? first + " " + second : std::string();
    if (pairs == 0) fingerprints = both;
    same = same && known && both == fingerprints;
    ++pairs;
}

}  // namespace VK::Tournament

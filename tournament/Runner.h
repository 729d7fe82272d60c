// Plays the unfinished matches of a plan on this machine, several at once, with a progress
// line; an A/B test stops taking new matches once its SPRT decides.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "Match.h"
#include "Plan.h"

namespace VK::Tournament {

struct SRunSummary {
    int64_t played = 0;   // in this run
    int64_t resumed = 0;  // finished before it
    bool stoppedBySprt = false;
    // Every outcome as the runner took it from the hosts (or read it before any match of
    // this run started): what the report is made of, whatever a bot did to the files since.
    std::vector<std::optional<SOutcome>> outcomes;
};

SRunSummary RunLocally(const SPlan& plan, const std::filesystem::path& planFolder, const SProgramFiles& files, int jobs);

}  // namespace VK::Tournament

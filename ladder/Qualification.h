// The verdict on a new bot version from its qualification match (the version plays blue,
// the starter red): it qualifies unless it did not load, crashed, broke the time limit or
// never gave a valid answer; the reason is the host's own words where it gave some.
#pragma once

#include <string>

#include "Outcome.h"

namespace VK::Ladder {

struct SVerdict {
    bool qualified = false;
    std::string reason;  // why not; empty when qualified
};

// `result`: the host's result file ("" when none); `errors`: the host's standard error.
SVerdict QualificationVerdict(const Tournament::SOutcome& outcome, const std::string& result,
                              const std::string& errors);

}  // namespace VK::Ladder

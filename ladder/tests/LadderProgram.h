// varnok-ladder as the whole-program tests run it: through the test support's program
// runner, with the variables it reads from the environment given on the command line of
// env(1) (the test's own VARNOK_LADDER_ variables are not passed on).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Program.h"

namespace VK::Ladder::Testing {

// `environment`: NAME=VALUE words; `fileSizeLimit`: bytes a file of the program's may reach
// (the soft RLIMIT_FSIZE, set by prlimit(1)), 0 for no limit. A minute unless the caller sets
// another timeout.
TestSupport::Program LadderProgram(const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment = {}, size_t fileSizeLimit = 0);

}  // namespace VK::Ladder::Testing

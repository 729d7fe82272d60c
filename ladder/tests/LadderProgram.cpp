#include "LadderProgram.h"

namespace VK::Ladder::Testing {

TestSupport::Program LadderProgram(const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment, size_t fileSizeLimit) {
    std::vector<std::string> words = {"-u", "VARNOK_LADDER_TOKEN", "-u", "VARNOK_LADDER_TEST_STOP"};
    words.insert(words.end(), environment.begin(), environment.end());
    words.push_back(LADDER_PROGRAM);
    words.insert(words.end(), arguments.begin(), arguments.end());
    if (fileSizeLimit == 0) return TestSupport::Program("/usr/bin/env", words);
    // Only the soft limit: the bot sandbox sets limits of its own for the matches, which a
    // hard limit below them would forbid.
    words.insert(words.begin(), {"--fsize=" + std::to_string(fileSizeLimit) + ":unlimited", "--", "/usr/bin/env"});
    return TestSupport::Program("/usr/bin/prlimit", words);
}

}  // namespace VK::Ladder::Testing

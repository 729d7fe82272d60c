#include "BetweenCalls.h"

namespace VK::Sandbox {

bool CBetweenCalls::StopAfterAnswer(int threads) {
    if (threads < 1) alwaysStopped = true;
    return alwaysStopped || threads > 1;
}

void CBetweenCalls::Answered(int64_t cpuNs) {
    cpuAtAnswer = cpuNs;
    // Without a clock nothing it does in between could be seen: stop it from now on.
    if (cpuNs < 0) alwaysStopped = true;
}

int64_t CBetweenCalls::Calling(int64_t cpuNs) {
    if (cpuNs < 0 || cpuAtAnswer < 0) {
        alwaysStopped = true;
        return 0;
    }
    const int64_t used = cpuNs - cpuAtAnswer;
    if (used <= slackNs) return 0;
    alwaysStopped = true;
    return used;
}

}  // namespace VK::Sandbox

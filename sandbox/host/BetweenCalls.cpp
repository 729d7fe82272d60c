/*
 * Each answer decides whether the process is stopped or left running. Each handover charges the
 * CPU a left-running process used since its answer, and the allowance is spent before anything is
 * charged.
 */
#include "BetweenCalls.h"

#include <algorithm>

namespace VK::Sandbox {

bool CBetweenCalls::StopAfterAnswer(int threads) {
    if (threads < 1) alwaysStopped = true;
    leftRunning = !alwaysStopped && threads == 1;
    cpuAtAnswer = -1;
    return !leftRunning;
}

void CBetweenCalls::Answered(int64_t cpuNs, int64_t ranBeforeNs) {
    cpuAtAnswer = cpuNs;
    ranBefore = std::max<int64_t>(ranBeforeNs, 0);
}

int64_t CBetweenCalls::CallingAfterSleep() {
    if (!leftRunning) return 0;
    leftRunning = false;
    return Charge(ranBefore);
}

int64_t CBetweenCalls::Calling(int64_t cpuNs, int64_t ofThisCallNs) {
    if (!leftRunning) return 0;
    leftRunning = false;
    // Without a clock nothing it does in between could be seen: stop it from now on.
    if (cpuNs < 0 || cpuAtAnswer < 0) {
        alwaysStopped = true;
        return Charge(ranBefore);
    }
    // Example: clock 5,000,000 at the answer, 5,400,000 now, 100,000 of it this call's: 300,000 ns
    // are charged.
    const int64_t sinceAnswer = cpuNs - cpuAtAnswer - std::max<int64_t>(ofThisCallNs, 0);
    return Charge(ranBefore + std::max<int64_t>(sinceAnswer, 0));
}

int64_t CBetweenCalls::Charge(int64_t used) {
    if (used <= 0) return 0;
    const int64_t forgiven = std::min(used, allowanceLeft);
    allowanceLeft -= forgiven;
    // Once a charge goes beyond the allowance, the process is stopped after every later answer.
    if (used == forgiven) return 0;
    alwaysStopped = true;
    return used - forgiven;
}

}  // namespace VK::Sandbox

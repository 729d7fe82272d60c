// VK::Sandbox::CBetweenCalls decides what a bot process may do between its calls: the host
// reads the process's thread count and CPU clock when it answers and its CPU clock again
// just before the next call. A process of one thread that is back in its wait uses no CPU,
// so it is left running (stopping and continuing it would cost more than the call); one of
// several threads is stopped. CPU used in between anyway (beyond a small slack) is charged
// to the next call, and from then on that process is always stopped.
// Is: the decision. Is not: the reading or the stopping (CSandboxChannel does both).
#pragma once

#include <cstdint>

namespace VK::Sandbox {

class CBetweenCalls {
public:
    // CPU a process may still use after its answer is seen: the end of its hand-over.
    static constexpr int64_t slackNs = 1000000;

    // Called at each answer (the load's included) with the process's threads (< 1: unknown).
    // True: stop it until its next call.
    bool StopAfterAnswer(int threads);
    // Called next, once it is stopped or not, with its CPU clock (< 0: unknown).
    void Answered(int64_t cpuNs);

    // Called as a call is handed over, with the CPU clock then (< 0: unknown).
    // Returns the nanoseconds to charge to the call: what the process used since its answer
    // when that is beyond the slack, else 0.
    int64_t Calling(int64_t cpuNs);

    bool AlwaysStopped() const { return alwaysStopped; }

private:
    int64_t cpuAtAnswer = -1;
    bool alwaysStopped = false;
};

}  // namespace VK::Sandbox

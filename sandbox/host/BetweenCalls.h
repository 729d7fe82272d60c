// VK::Sandbox::CBetweenCalls decides what a bot process may do between its calls, from what
// the host learns of it: its thread count at each answer; for a process of one thread,
// whether it was back in its wait (asleep, it then stays so unless something wakes it), and
// its CPU clock. A process of one thread that is back in its wait uses no CPU, so it is left
// running (stopping and continuing it would cost more than the call); one of several threads
// is stopped until its next call. CPU a process left running uses in between anyway is
// charged to its next call from the first nanosecond once an allowance for the helper's own
// bookkeeping, one per match, is spent, and from then on that process is stopped after every
// answer.
// Is: the decision and the sums. Is not: the reading or the stopping (CSandboxChannel does
// both).
#pragma once

#include <cstdint>

namespace VK::Sandbox {

class CBetweenCalls {
public:
    // CPU a process left running may use between its calls over a whole match without being
    // charged: what the kernel accounts to a helper after the host has read its clock, when
    // its way back into its wait was held up for long (it was preempted, or its CPU was taken
    // from the machine). Under a load of 4 to 8 on 2 cores an idle helper used 0.1 to 0.2 ms
    // in 2,200 calls.
    static constexpr int64_t allowanceNs = 2000000;

    // At each answer (the load's included) with the process's threads (< 1: unknown).
    // True: stop it until its next call.
    bool StopAfterAnswer(int threads);
    // For a process left running: its CPU clock after the answer (< 0: unknown), and what it
    // is known to have run after its answer before that reading, which is charged with the
    // next call.
    void Answered(int64_t cpuNs, int64_t ranBeforeNs = 0);

    // As a call is handed over to a process left running that slept from when its clock was
    // read until now: it used nothing since. Returns the nanoseconds to charge, as Calling.
    int64_t CallingAfterSleep();
    // As a call is handed over to a process left running that did not: its CPU clock now (< 0:
    // unknown) and how much of the new call the reading may already hold (it was read after
    // the helper could see the call). Returns the nanoseconds to charge to the call: what the
    // process used since its answer, beyond what is left of the allowance. A stopped process
    // runs nothing in between and is charged nothing.
    int64_t Calling(int64_t cpuNs, int64_t ofThisCallNs);

    bool LeftRunning() const { return leftRunning; }
    bool AlwaysStopped() const { return alwaysStopped; }

private:
    // What a process used between its calls, beyond what is left of the allowance.
    int64_t Charge(int64_t usedNs);

    int64_t cpuAtAnswer = -1;
    int64_t ranBefore = 0;
    int64_t allowanceLeft = allowanceNs;
    bool leftRunning = false;
    bool alwaysStopped = false;
};

}  // namespace VK::Sandbox

#include "HandOver.h"

#include <sched.h>

#include <ctime>

#include "Futex.h"

namespace VK::Sandbox {

namespace {

// A call that answers within this many rounds is taken without sleeping: a sleep and
// wake-up would cost more than the call.
constexpr int spinRounds = 2000;
// Rounds between two looks whether the helper sleeps again: about a microsecond.
constexpr int settleRounds = 50;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

void PostCall(SSharedCall& shared, ECallState state) { shared.state.store(state, std::memory_order_seq_cst); }

void WakeHelper(SSharedCall& shared) { FutexWake(shared.state); }

bool HelperBesideHost(const SSharedCall& shared) {
    return shared.helperCpu.load(std::memory_order_relaxed) == sched_getcpu();
}

bool SpinForAnswer(const SSharedCall& shared, uint32_t handedOver) {
    if (HelperBesideHost(shared)) return false;
    for (int round = 0; round < spinRounds; ++round) {
        if (shared.state.load(std::memory_order_acquire) != handedOver) return true;
        CpuRelax();
    }
    return false;
}

// Announced before the host looks again: the helper stores its answer, then reads this.
void AnnounceSleep(SSharedCall& shared) { shared.hostWaiting.store(1, std::memory_order_seq_cst); }

bool Answered(const SSharedCall& shared, uint32_t handedOver) {
    return shared.state.load(std::memory_order_seq_cst) != handedOver;
}

void SleepForAnswer(SSharedCall& shared, uint32_t handedOver, int64_t timeoutNs) {
    FutexWait(shared.state, handedOver, timeoutNs);
}

void EndSleep(SSharedCall& shared) { shared.hostWaiting.store(0, std::memory_order_relaxed); }

bool ParkHelper(SSharedCall& shared, std::atomic<uint32_t>& parking) {
    return FutexMoveSleepers(shared.state, parking) > 0;
}

bool ParkHelperOnceBack(SSharedCall& shared, std::atomic<uint32_t>& parking, int64_t withinNs) {
    const int64_t until = NowNs() + withinNs;
    for (;;) {
        if (ParkHelper(shared, parking)) return true;
        if (NowNs() >= until) return false;
        // Beside the host it runs only once the host lets go of the CPU.
        if (HelperBesideHost(shared)) {
            sched_yield();
        } else {
            for (int round = 0; round < settleRounds; ++round) CpuRelax();
        }
    }
}

bool WakeParked(std::atomic<uint32_t>& parking) { return FutexWake(parking) > 0; }

bool AwaitCall(SSharedCall& shared) {
    for (;;) {
        const uint32_t state = shared.state.load(std::memory_order_acquire);
        if (state == CALL_PENDING) return true;
        if (state == CALL_QUIT) return false;
        FutexWait(shared.state, state, -1);
    }
}

void Answer(SSharedCall& shared) {
    shared.helperCpu.store(sched_getcpu(), std::memory_order_relaxed);
    shared.state.store(CALL_DONE, std::memory_order_seq_cst);
    if (shared.hostWaiting.load(std::memory_order_seq_cst)) FutexWake(shared.state);
}

}  // namespace VK::Sandbox

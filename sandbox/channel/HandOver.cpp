#include "HandOver.h"

#include "Futex.h"

namespace VK::Sandbox {

namespace {

// A call that answers within this many rounds is taken without sleeping: a sleep and
// wake-up would cost more than the call.
constexpr int spinRounds = 2000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

void PostCall(SSharedCall& shared, ECallState state) { shared.state.store(state, std::memory_order_seq_cst); }

void WakeHelper(SSharedCall& shared) { FutexWake(shared.state); }

bool SpinForAnswer(const SSharedCall& shared, uint32_t handedOver) {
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

bool AwaitCall(SSharedCall& shared) {
    for (;;) {
        const uint32_t state = shared.state.load(std::memory_order_acquire);
        if (state == CALL_PENDING) return true;
        if (state == CALL_QUIT) return false;
        FutexWait(shared.state, state, -1);
    }
}

void Answer(SSharedCall& shared) {
    shared.state.store(CALL_DONE, std::memory_order_seq_cst);
    if (shared.hostWaiting.load(std::memory_order_seq_cst)) FutexWake(shared.state);
}

}  // namespace VK::Sandbox

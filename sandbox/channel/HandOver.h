// The hand-over of a call through SSharedCall::state, both sides of it. The host posts a
// call and wakes the helper. Where the helper last ran on another CPU, it will most likely
// wake there: the host spins a while for the answer (most come within microseconds). Where
// it last ran on the host's own CPU, it would wait for that CPU while the host spins, so the
// host sleeps at once. Either way a host that sleeps says so in hostWaiting first; the helper
// sleeps on the word between calls and, after its answer, wakes the host only when it said
// it sleeps. Either side looks at the word again after every wake-up, which may come for
// nothing.
// Is: the word and the futex. Is not: what the host does while it waits (death, time
// limits: CSandboxChannel) or what the helper does with a call (the helper program).
#pragma once

#include <atomic>
#include <cstdint>

#include "SharedCall.h"

namespace VK::Sandbox {

// --- The host's side.

// Posts `state` (CALL_PENDING: the record holds a call; CALL_QUIT: end). WakeHelper follows.
void PostCall(SSharedCall& shared, ECallState state);
void WakeHelper(SSharedCall& shared);

// Whether the helper last answered on the CPU the host runs on: woken, it will most likely
// wait there until the host lets go of the CPU.
bool HelperBesideHost(const SSharedCall& shared);

// Spins a while for the helper to leave `handedOver`, unless it is beside the host; true
// when it did.
bool SpinForAnswer(const SSharedCall& shared, uint32_t handedOver);

// Around the host's sleep: after AnnounceSleep the helper's answer is either seen by
// Answered or wakes SleepForAnswer.
void AnnounceSleep(SSharedCall& shared);
bool Answered(const SSharedCall& shared, uint32_t handedOver);
// Sleeps while the word holds `handedOver`, at most timeoutNs.
void SleepForAnswer(SSharedCall& shared, uint32_t handedOver, int64_t timeoutNs);
void EndSleep(SSharedCall& shared);

// After an answer, for a helper of one thread: when it sleeps on the word again, moves it to
// sleep on `parking`, a word in the host's own memory, where no thread of the bot can wait.
// True when it did: the helper has left the CPU, and it stays parked until WakeParked, unless
// something else wakes it (a signal): then it is off `parking` for good.
bool ParkHelper(SSharedCall& shared, std::atomic<uint32_t>& parking);
// The same, waiting at most withinNs for the helper to get back into its wait, and letting go
// of the CPU meanwhile when the helper is beside the host.
bool ParkHelperOnceBack(SSharedCall& shared, std::atomic<uint32_t>& parking, int64_t withinNs);
// Wakes a parked helper; true when it was still parked, that is, it slept since ParkHelper.
bool WakeParked(std::atomic<uint32_t>& parking);

// --- The helper's side.

// Sleeps until the host posts a call; false when it posted CALL_QUIT.
bool AwaitCall(SSharedCall& shared);
// Answers (the record, or at start `loaded`), waking the host when it sleeps.
void Answer(SSharedCall& shared);

}  // namespace VK::Sandbox

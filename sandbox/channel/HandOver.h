// The hand-over of a call through SSharedCall::state, both sides of it. The host posts a
// call, wakes the helper and spins a while for the answer (most come within microseconds),
// then sleeps on the word, having said so in hostWaiting first; the helper sleeps on the
// word between calls and, after its answer, wakes the host only when it said it sleeps.
// Either side looks at the word again after every wake-up, which may come for nothing.
// Is: the word and the futex. Is not: what the host does while it waits (death, time
// limits: CSandboxChannel) or what the helper does with a call (the helper program).
#pragma once

#include <cstdint>

#include "SharedCall.h"

namespace VK::Sandbox {

// --- The host's side.

// Posts `state` (CALL_PENDING: the record holds a call; CALL_QUIT: end). WakeHelper follows.
void PostCall(SSharedCall& shared, ECallState state);
void WakeHelper(SSharedCall& shared);

// Spins a while for the helper to leave `handedOver`; true when it did.
bool SpinForAnswer(const SSharedCall& shared, uint32_t handedOver);

// Around the host's sleep: after AnnounceSleep the helper's answer is either seen by
// Answered or wakes SleepForAnswer.
void AnnounceSleep(SSharedCall& shared);
bool Answered(const SSharedCall& shared, uint32_t handedOver);
// Sleeps while the word holds `handedOver`, at most timeoutNs.
void SleepForAnswer(SSharedCall& shared, uint32_t handedOver, int64_t timeoutNs);
void EndSleep(SSharedCall& shared);

// --- The helper's side.

// Sleeps until the host posts a call; false when it posted CALL_QUIT.
bool AwaitCall(SSharedCall& shared);
// Answers (the record, or at start `loaded`), waking the host when it sleeps.
void Answer(SSharedCall& shared);

}  // namespace VK::Sandbox

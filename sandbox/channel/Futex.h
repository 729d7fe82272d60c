// The futex calls the hand-over needs, on a word in memory shared between processes.
#pragma once

#include <atomic>
#include <cstdint>

namespace VK::Sandbox {

// Sleeps while *word holds expected, at most timeoutNs (negative: no bound). Returns at a
// wake-up, a change of the word, a signal or the timeout; the caller looks at the word again.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNs);

// Wakes every thread sleeping on word; returns how many it woke.
int FutexWake(std::atomic<uint32_t>& word);

// Moves every thread sleeping on `from` to sleep on `to` instead, waking none; returns how
// many it moved (0 when none sleeps there, or when `from` kept changing).
int FutexMoveSleepers(std::atomic<uint32_t>& from, std::atomic<uint32_t>& to);

}  // namespace VK::Sandbox

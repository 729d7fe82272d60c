#include "Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace VK::Sandbox {

namespace {

uint32_t* Address(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

}  // namespace

// Not FUTEX_PRIVATE_FLAG: the words live in memory of two processes, and a word of one process
// alone is then keyed by that process's memory, where no other can wait on it.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNs) {
    timespec timeout{};
    timeout.tv_sec = timeoutNs / 1000000000;
    timeout.tv_nsec = timeoutNs % 1000000000;
    syscall(SYS_futex, Address(word), FUTEX_WAIT, expected, timeoutNs < 0 ? nullptr : &timeout, nullptr, 0);
}

int FutexWake(std::atomic<uint32_t>& word) {
    const long woken = syscall(SYS_futex, Address(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    return woken < 0 ? 0 : static_cast<int>(woken);
}

int FutexMoveSleepers(std::atomic<uint32_t>& from, std::atomic<uint32_t>& to) {
    // The requeue compares `from` first: a change in between means try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const long moved = syscall(SYS_futex, Address(from), FUTEX_CMP_REQUEUE, 0, reinterpret_cast<void*>(INT_MAX),
                                   Address(to), from.load(std::memory_order_relaxed));
        if (moved >= 0) return static_cast<int>(moved);
        if (errno != EAGAIN) return 0;
    }
    return 0;
}

}  // namespace VK::Sandbox

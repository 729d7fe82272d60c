#include "Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace VK::Sandbox {

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNs) {
    timespec timeout{};
    timeout.tv_sec = timeoutNs / 1000000000;
    timeout.tv_nsec = timeoutNs % 1000000000;
    // Not FUTEX_PRIVATE_FLAG: the word lives in memory of two processes.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, timeoutNs < 0 ? nullptr : &timeout,
            nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace VK::Sandbox

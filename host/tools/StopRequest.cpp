#include "StopRequest.h"

#include <signal.h>

#include <atomic>

namespace VK::Tools {

namespace {

// Lock-free, so that the handler may set it.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnTerminate(int) { requested.store(true, std::memory_order_relaxed); }

}  // namespace

void ListenForStopRequest() {
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return requested.load(std::memory_order_relaxed); }

void SetStopRequested(bool value) { requested.store(value, std::memory_order_relaxed); }

}  // namespace VK::Tools

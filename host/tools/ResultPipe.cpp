#include "ResultPipe.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace VK::Tools {

namespace {

enum EState : int { none, offered, writing, written };

// Lock-free, so that a signal handler may take the pipe.
std::atomic<int> state{none};
std::atomic<int> pipeDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void OfferResultPipe(int descriptor) {
    pipeDescriptor.store(descriptor);
    state.store(offered);
}

int TakeResultPipe() {
    int expected = offered;
    return state.compare_exchange_strong(expected, writing) ? pipeDescriptor.load() : -1;
}

void ResultPipeWritten() { state.store(written); }

void WithdrawResultPipe() {
    for (;;) {
        int current = state.load();
        if (current == writing) {
            // Another thread's document (the watchdog's): a few kilobytes into a pipe.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (current != offered || state.compare_exchange_strong(current, written)) break;
    }
    pipeDescriptor.store(-1);
}

}  // namespace VK::Tools

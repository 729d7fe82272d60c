#include "tuk/Event.h"

namespace tuk {

Event::Event(bool signalled) : signalled(signalled) {}

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        signalled = true;
    }
    condition.notify_one();
}

void Event::Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [this] { return signalled; });
    signalled = false;
}

void Event::Reset(bool state) {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = state;
}

}  // namespace tuk

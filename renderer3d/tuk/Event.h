// tuk::Event: an auto-reset event. Set() wakes one waiter, or the next one to wait if none
// is waiting; a wait consumes the signal. Setting a signalled event changes nothing.
// Built on a mutex and a condition variable, so a Set happens before the wait it ends.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tuk {

class Event {
public:
    explicit Event(bool signalled);

    // Any thread.
    void Set();
    // Blocks until the event is signalled, then clears it.
    void Wait();
    // Puts the event back into a given state; only while nobody waits on it.
    void Reset(bool signalled);

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool signalled;
};

}  // namespace tuk

#include "CrashFiles.h"

#include <unistd.h>

#include <atomic>

namespace VK::Tools {

namespace {

// Fixed slots, so that the signal handler reads them without a lock or an allocation.
std::atomic<const char*> crashFiles[4];

}  // namespace

void RemoveOnCrash(const char* path) {
    for (auto& slot : crashFiles) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) return;
    }
}

void ForgetOnCrash(const char* path) {
    for (auto& slot : crashFiles) {
        const char* known = path;
        slot.compare_exchange_strong(known, nullptr);
    }
}

void RemoveCrashFiles() {
    for (auto& slot : crashFiles)
        if (const char* path = slot.exchange(nullptr)) ::unlink(path);
}

}  // namespace VK::Tools

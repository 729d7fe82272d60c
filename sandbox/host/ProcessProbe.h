// VK::Sandbox::CProcessProbe reads, cheaply and from outside, what the host needs to know
// about a bot process between its calls: how many threads it has and how much CPU it has
// used. Is: two reads of the kernel's accounting. Is not: a judgement (CBetweenCalls).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>

namespace VK::Sandbox {

class CProcessProbe {
public:
    CProcessProbe() = default;
    ~CProcessProbe();
    CProcessProbe(const CProcessProbe&) = delete;
    CProcessProbe& operator=(const CProcessProbe&) = delete;

    // Called once the process exists (the host's child, not yet reaped, so its id stays its
    // own). False when either reading is not to be had.
    bool Watch(pid_t pid);

    // Its threads now; 0 when unknown.
    int Threads() const;
    // CPU time of all its threads so far (those that ended included); -1 when unknown.
    int64_t CpuNs() const;

private:
    int tasks = -1;  // /proc/PID/task: its link count grows with the threads
    clockid_t clock{};
    bool hasClock = false;
};

}  // namespace VK::Sandbox

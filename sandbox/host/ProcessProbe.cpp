/*
 * Reads a watched process's thread count and CPU time from outside. Watch must come first: it
 * opens the /proc task folder and gets the CPU clock once, and Threads and CpuNs then only read
 * those two handles.
 */
#include "ProcessProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace VK::Sandbox {

namespace {

// The link count of a /proc/PID/task folder: 2 (itself and ".") plus one per thread.
constexpr nlink_t taskFolderLinks = 2;

}  // namespace

CProcessProbe::~CProcessProbe() {
    if (tasks >= 0) close(tasks);
}

bool CProcessProbe::Watch(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    tasks = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    hasClock = clock_getcpuclockid(pid, &clock) == 0;
    return tasks >= 0 && hasClock && Threads() > 0 && CpuNs() >= 0;
}

int CProcessProbe::Threads() const {
    struct stat info {};
    // With 3 threads the link count is 5, giving 3; a count of 2 or less reads as unknown.
    if (tasks < 0 || fstat(tasks, &info) != 0 || info.st_nlink <= taskFolderLinks) return 0;
    return static_cast<int>(info.st_nlink - taskFolderLinks);
}

int64_t CProcessProbe::CpuNs() const {
    timespec used{};
    if (!hasClock || clock_gettime(clock, &used) != 0) return -1;
    return int64_t{used.tv_sec} * 1000000000 + used.tv_nsec;
}

}  // namespace VK::Sandbox

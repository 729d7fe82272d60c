#include "Limits.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace VK::Sandbox {

namespace {

// CPU seconds a bot process may use in all: a backstop, since each call is bounded by the
// wall-clock limit and the process is stopped between calls.
constexpr rlim_t cpuSeconds = 3600;
// Threads of the process, the main one included.
constexpr rlim_t maxThreads = 64;
constexpr rlim_t maxFiles = 256;
// The largest file it may write: bounds what it appends to a shared file.
constexpr rlim_t maxFileBytes = rlim_t{256} << 20;

bool SetLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string LimitResources(uint32_t memoryMb) {
    const rlim_t bytes = rlim_t{memoryMb} * 1024 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory alone is terabytes of address space.
    (void)bytes;
#else
    if (!SetLimit(RLIMIT_AS, bytes)) return Failed("address space limit");
#endif
    const bool limited = SetLimit(RLIMIT_CORE, 0) && SetLimit(RLIMIT_CPU, cpuSeconds) &&
                         SetLimit(RLIMIT_NPROC, maxThreads) && SetLimit(RLIMIT_NOFILE, maxFiles) &&
                         SetLimit(RLIMIT_FSIZE, maxFileBytes) && SetLimit(RLIMIT_MEMLOCK, 0) &&
                         SetLimit(RLIMIT_MSGQUEUE, 0) && SetLimit(RLIMIT_RTPRIO, 0);
    return limited ? "" : Failed("limits");
}

}  // namespace VK::Sandbox

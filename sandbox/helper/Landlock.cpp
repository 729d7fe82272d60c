/*
 * Builds a Landlock ruleset fitted to the running kernel's ABI and applies it to the calling
 * process. The ruleset handles every file right that ABI knows, plus TCP bind and connect and the
 * signal and abstract-socket scopes where the kernel supports them. It then grants reading and
 * running beneath the root, every right in the scratch folder, reading and writing on the device
 * paths, and reading and writing without truncation on the shared files. Any failed step leaves
 * the process unrestricted and returns an error.
 */
#include "Landlock.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sandbox/isolation/Policy.h"

namespace VK::Sandbox {

namespace {

// The kernel headers may predate the newer rights, so those are spelled out here.
constexpr uint64_t fsTruncate = 1ull << 14;   // ABI 3
constexpr uint64_t fsIoctlDev = 1ull << 15;   // ABI 5
constexpr uint64_t netBindTcp = 1ull << 0;    // ABI 4
constexpr uint64_t netConnectTcp = 1ull << 1;
constexpr uint64_t scopeAbstractUnixSocket = 1ull << 0;  // ABI 6
constexpr uint64_t scopeSignal = 1ull << 1;

// The ruleset attribute as of ABI 6; older kernels are given the part they know.
struct SRulesetAttr {
    uint64_t handledAccessFs;
    uint64_t handledAccessNet;
    uint64_t scoped;
};

constexpr uint64_t readAccess = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t fileWrite = LANDLOCK_ACCESS_FS_WRITE_FILE;

bool AllowBeneath(int ruleset, const char* path, uint64_t access) {
    const int parent = open(path, O_PATH | O_CLOEXEC);
    // Only ENOENT is skipped as success; any other open failure fails the whole restriction.
    if (parent < 0) return errno == ENOENT;  // not in this view
    landlock_path_beneath_attr rule{};
    rule.allowed_access = access;
    rule.parent_fd = parent;
    const long added = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    close(parent);
    return added == 0;
}

}  // namespace

std::string RestrictFiles(const SFileView& view) {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return std::string("Landlock is not available: ") + std::strerror(errno);
    // MAKE_SYM is the highest ABI-1 right, so shifting it and subtracting one sets all thirteen
    // ABI-1 bits.
    uint64_t fsAll = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2) fsAll |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) fsAll |= fsTruncate;
    if (abi >= 5) fsAll |= fsIoctlDev;
    SRulesetAttr attr{fsAll, netBindTcp | netConnectTcp, scopeAbstractUnixSocket | scopeSignal};
    // The size decides which fields the kernel reads: 24 bytes from ABI 6, 16 (file and net) from
    // ABI 4, else 8, so an older kernel never sees fields it rejects.
    size_t size = abi >= 6 ? sizeof attr : abi >= 4 ? 2 * sizeof(uint64_t) : sizeof(uint64_t);
    const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0) return std::string("Landlock ruleset: ") + std::strerror(errno);

    const uint64_t fileAll = fileWrite | LANDLOCK_ACCESS_FS_READ_FILE | (abi >= 3 ? fsTruncate : 0);
    bool ok = AllowBeneath(ruleset, "/", readAccess) && AllowBeneath(ruleset, view.scratch.c_str(), fsAll);
    for (const char* device : DevicePaths()) ok = ok && AllowBeneath(ruleset, device, fileWrite | LANDLOCK_ACCESS_FS_READ_FILE);
    // Appending and rewriting, never cutting short: no truncation right.
    for (const std::string& file : view.shared) ok = ok && AllowBeneath(ruleset, file.c_str(), fileAll & ~fsTruncate);
    // no_new_privs must be set before landlock_restrict_self, and short-circuiting leaves errno
    // from the first call that failed.
    const bool restricted = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                            syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    const std::string error = restricted ? "" : std::string("Landlock: ") + std::strerror(errno);
    // The restriction outlives the descriptor, so it is closed on both paths.
    close(ruleset);
    return error;
}

}  // namespace VK::Sandbox

#include "Identity.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace VK::Sandbox {

namespace {

// The unprivileged user and group of the bot inside its user namespace.
constexpr uid_t botId = 1;

bool WriteFile(const std::string& path, const std::string& text) {
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(file) == 0 && written;
}

// The host ids of one bot's namespace root and its user: from high above any account's,
// distinct per host process (its PID) and per bot within it (up to 128 at once).
uint32_t NextIds() {
    static uint32_t counter = 0;
    const uint32_t slot = ((static_cast<uint32_t>(getpid()) & 0x3FFFFF) << 7) | (counter++ & 0x7F);
    return 0x80000000u + slot * 2;
}

std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool MapIds(pid_t child) {
    const std::string proc = "/proc/" + std::to_string(child) + "/";
    if (geteuid() != 0) {
        // Without root only the host's own user can be mapped: the bot shares it.
        return WriteFile(proc + "setgroups", "deny") &&
               WriteFile(proc + "uid_map", "0 " + std::to_string(geteuid()) + " 1\n") &&
               WriteFile(proc + "gid_map", "0 " + std::to_string(getegid()) + " 1\n");
    }
    const uint32_t ids = NextIds();
    const std::string map =
        "0 " + std::to_string(ids) + " 1\n" + std::to_string(botId) + " " + std::to_string(ids + 1) + " 1\n";
    return WriteFile(proc + "uid_map", map) && WriteFile(proc + "gid_map", map);
}

bool BecomeNamespaceRoot() {
    // Raw calls: the C library's would signal threads this copy does not have.
    return syscall(SYS_setresgid, 0, 0, 0) == 0 && syscall(SYS_setresuid, 0, 0, 0) == 0;
}

std::string DropPrivileges() {
    if (setgroups(0, nullptr) != 0) return Failed("supplementary groups");
    if (setresgid(botId, botId, botId) == 0) {
        if (setresuid(botId, botId, botId) != 0) return Failed("user");
    } else {
        // Only root is mapped: no other id to change to, so the capabilities go instead.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[2] = {};
        if (syscall(SYS_capset, &header, none) != 0) return Failed("capabilities");
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failed("no_new_privs");
    return "";
}

}  // namespace VK::Sandbox

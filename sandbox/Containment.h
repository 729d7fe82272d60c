// What the helper does to itself before it loads a bot library, in this order: a file view
// of its own, Landlock, an identity of no rights, limits, death with the host, and a system
// call filter. See docs/sandbox.md for what this does and does not stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VK::Sandbox {

struct SFileView {
    std::string library;               // the bot library's path, as the host named it
    int libraryFd = -1;                // the host's open descriptor of it
    std::string workDir;               // the host's working directory (absolute)
    std::vector<std::string> shared;   // absolute paths of files the bot may write to
    std::vector<int> sharedMounts;     // the host's detached mount of each
    std::string scratch;               // the bot's writable folder: see ScratchFolder
};

// The bot's one writable folder: /tmp, unless the host's working directory, the library or
// a shared file lies below it (a test's arena, say); then /var/tmp or /scratch. TMPDIR names it.
std::string ScratchFolder(const SFileView& view);

// Replaces the root of this process's (new, private) mount namespace with a small file
// system: read-only system libraries and devices, a read-only private copy of the library
// at its own path, the host's working directory empty but for the shared files, a
// size-limited scratch folder, and the namespace's own /proc. Ends in the working directory. Empty on
// success, else what failed.
std::string BuildFileView(const SFileView& view);

// Landlock over that view: reading and running anywhere in it, writing only in /tmp and to
// the shared files and devices; no TCP, no signals or abstract sockets beyond the bot.
std::string RestrictFiles(const SFileView& view);

// From the namespace's root to an unprivileged user and group of its own, with no
// supplementary groups, no capabilities and no_new_privs.
std::string DropPrivileges();

// Address space of memoryMb (not under AddressSanitizer), threads, file size, descriptors,
// no core files, a CPU-time backstop.
std::string LimitResources(uint32_t memoryMb);

// Dies with the host: the lifeline descriptor is the read end of a pipe the host holds open.
bool FollowHost(int lifeline);

// The system call filter: an allow-list (Policy.cpp and a few calls with conditions here);
// anything else fails with EPERM.
std::string FilterCalls();

}  // namespace VK::Sandbox

// The bot's file view, both halves. The host lends each shared file (trace.log) as a
// detached mount of its own, writable by the bots' users; the helper, root of its own user
// and mount namespaces with no rights over the host's files, puts a new root together
// around them and leaves the host's behind. Nothing here changes the host's view.
#pragma once

#include <string>
#include <vector>

namespace VK::Sandbox {

// --- The host's half.

// The files every bot may append to, by name (relative to workDir) or absolute path: made
// when missing (and then removed at exit when still empty, so that no stray file is left),
// writable for the bots' users. Those that are no regular file are left out.
std::vector<std::string> PreparedSharedFiles(const std::vector<std::string>& names, const std::string& workDir);

// A detached mount of the file at path (no set-id, devices or running programs), at a
// descriptor of firstFree or above for the helper (Descriptors.h); -1 when there is none.
int LendSharedFile(const std::string& path);

// --- The helper's half.

struct SFileView {
    std::string library;              // the bot library's path, as the host named it
    int libraryFd = -1;               // the host's open descriptor of it
    std::string workDir;              // the host's working directory (absolute)
    std::vector<std::string> shared;  // absolute paths of files the bot may write to
    std::vector<int> sharedMounts;    // the host's detached mount of each
    std::string scratch;              // the bot's writable folder: see ScratchFolder
};

// The bot's one writable folder: /tmp, unless the host's working directory, the library or
// a shared file lies below it (a test's arena, say); then /var/tmp or /scratch.
std::string ScratchFolder(const SFileView& view);

// Replaces the root of this process's (new, private) mount namespace with a small file
// system: read-only system libraries and devices, a read-only private copy of the library
// at its own path, the host's working directory empty but for the shared files, a
// size-limited scratch folder, and the namespace's own /proc. Ends in the working
// directory. Empty on success, else what failed.
std::string BuildFileView(const SFileView& view);

}  // namespace VK::Sandbox

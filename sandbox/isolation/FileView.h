// The bot's file view, both halves. The host lends each file a bot may append to as a
// private file of the bot's, writable by the bots' users; the helper, root of its own user
// and mount namespaces with no rights over the host's files, puts a new root together
// around them and leaves the host's behind. Nothing here changes the host's view.
#pragma once

#include <string>
#include <vector>

namespace VK::Sandbox {

// --- The host's half.

// What a bot may write to a file the configuration names (by name relative to workDir, or
// absolute): a private file of its own at that path in its view, on a small file system of
// the host's (at most appendBound bytes), which the host appends to the real file.
inline constexpr size_t appendBound = size_t{16} << 20;

struct SAppendFile {
    std::string path;      // the real file (absolute)
    int privateFile = -1;  // what the bot wrote, read by the host
    int mount = -1;        // a detached mount of the private file, for the helper (Descriptors.h)
};

// The private file for the real file named `name`: left out (privateFile -1) when the real
// file exists and is no regular file, or there is no file system to be had (a host that is
// not root). The caller closes both descriptors.
SAppendFile LendAppendFile(const std::string& name, const std::string& workDir);

// Appends to the real file what the bot wrote to its private file beyond `passed`, its
// first `passed` bytes having been appended before; the new `passed`. The real file is made
// when missing.
size_t PassOnAppended(const SAppendFile& file, size_t passed);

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

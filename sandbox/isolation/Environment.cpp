/*
 * Builds the helper's environment from a fixed PATH, HOME and TMPDIR plus the host's sanitizer
 * option variables, nothing else. The helper later points TMPDIR at its scratch folder.
 */
#include "Environment.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace VK::Sandbox {

std::vector<std::string> HelperEnvironment() {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=/tmp", "TMPDIR=/tmp"};
    for (char** entry = environ; *entry; ++entry)
        for (const char* kept : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="})
            if (std::strncmp(*entry, kept, std::strlen(kept)) == 0) environment.emplace_back(*entry);
    return environment;
}

// This replaces the TMPDIR=/tmp entry the host started the helper with.
void UseScratchFolder(const std::string& scratch) { setenv("TMPDIR", scratch.c_str(), 1); }

}  // namespace VK::Sandbox

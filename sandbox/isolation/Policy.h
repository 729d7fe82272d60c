// What a sandboxed bot may see and call, in one place each: add an entry here for a new kind
// of bot (an interpreter's library folders, the calls its runtime makes).
#pragma once

#include <span>

namespace VK::Sandbox {

// Host paths the bot sees read-only at the same place: system libraries the loader needs.
// Missing ones are left out; symbolic links among them are kept as links.
std::span<const char* const> ReadOnlyPaths();

// Device files the bot may open (read and write: writing to them changes nothing).
std::span<const char* const> DevicePaths();

// System calls allowed without conditions, by name (names unknown on this architecture are
// left out). The calls allowed only with some arguments are in the helper's filter
// (sandbox/helper/SystemCallFilter.cpp), with the arguments below.
std::span<const char* const> AllowedCalls();

// fcntl commands allowed: descriptor flags and locks; not F_SETOWN, F_SETSIG (signals to
// others), leases or notifications.
std::span<const int> AllowedFcntlCommands();

// prctl options allowed: its own threads' names and the C library's names of its mappings.
std::span<const int> AllowedPrctlOptions();

}  // namespace VK::Sandbox

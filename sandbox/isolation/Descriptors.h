// The descriptors the host hands a helper, at fixed numbers. The host opens each at
// firstFree or above, so that placing one cannot overwrite another still to be placed; the
// new process puts them in place just before it runs the helper; the helper, once it has
// used them, closes every one of the host's it no longer needs. None of them is one of the
// host's own streams: the helper never holds the host's standard input, output or error.
#pragma once

#include <cstddef>

namespace VK::Sandbox {

// Standard input is /dev/null; standard output and error lead to the host's capture files
// (one file for both when the host logs them together).
// The shared memory file (sandbox/channel/SharedCall.h).
inline constexpr int sharedFd = 3;
// The helper's end of the socket the host sends each new memory file for the cells over.
inline constexpr int cellsFd = 4;
// The bot library, opened by the host: the helper makes its private copy from it.
inline constexpr int libraryFd = 5;
// The read end of the lifeline (Lifeline.h).
inline constexpr int lifelineFd = 6;
// From here on, one detached mount of the host's per shared file, in the order of the
// helper's arguments.
inline constexpr int firstSharedFd = 7;
inline constexpr size_t maxSharedFiles = 3;
// All of them: 0 up to the last shared file's.
inline constexpr size_t handedDescriptors = firstSharedFd + maxSharedFiles;

// Host: the lowest number its descriptors for a helper have.
inline constexpr int firstFree = 10;

// Host: moves a descriptor to firstFree or above, keeping close-on-exec; -1 stays -1.
int MoveAbove(int descriptor);

// The new process, before it runs the helper: sources[i] becomes descriptor i (-1: left as
// it is). Raw system calls only. False when one could not be placed.
bool PlaceDescriptors(const int (&sources)[handedDescriptors]);

// Helper, once the library is copied, the lifeline followed and the shared mounts placed:
// closes every descriptor of the host's but its streams, the shared memory and the socket.
void CloseHostDescriptors();

}  // namespace VK::Sandbox

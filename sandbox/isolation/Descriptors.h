// The descriptors the host hands a helper, at fixed numbers. The host opens each at
// firstFree or above, so that placing one cannot overwrite another still to be placed; the
// new process puts them in place just before it runs the helper; the helper, once it has
// used them, closes every one of the host's it no longer needs.
#pragma once

#include <cstddef>

namespace VK::Sandbox {

// The shared memory file (sandbox/channel/SharedCall.h).
inline constexpr int sharedFd = 3;
// With output capture: the capture file, which the helper puts on its standard output and
// error just before it loads the library.
inline constexpr int outputFd = 4;
// The bot library, opened by the host: the helper makes its private copy from it.
inline constexpr int libraryFd = 5;
// The read end of the lifeline (Lifeline.h).
inline constexpr int lifelineFd = 6;
// From here on, one detached mount of the host's per shared file, in the order of the
// helper's arguments.
inline constexpr int firstSharedFd = 7;
inline constexpr size_t maxSharedFiles = 3;
// All of them: sharedFd up to the last shared file's.
inline constexpr size_t handedDescriptors = firstSharedFd - sharedFd + maxSharedFiles;

// Host: the lowest number its descriptors for a helper have.
inline constexpr int firstFree = 10;

// Host: moves a descriptor to firstFree or above, keeping close-on-exec; -1 stays -1.
int MoveAbove(int descriptor);

// The new process, before it runs the helper: sources[i] becomes descriptor sharedFd + i
// (-1: left as it is). Raw system calls only. False when one could not be placed.
bool PlaceDescriptors(const int (&sources)[handedDescriptors]);

// Helper, once the library is copied, the lifeline followed and the shared mounts placed:
// closes every descriptor of the host's but the shared memory (and, with capture, the
// capture file).
void CloseHostDescriptors(bool capture);

}  // namespace VK::Sandbox

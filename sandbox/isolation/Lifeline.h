// The lifeline: a pipe whose write end only the host holds. The new process waits on it for
// the host's go (its ids are mapped by then); the helper dies when it closes, that is when
// the host ends, however it ends.
#pragma once

namespace VK::Sandbox {

struct SLifeline {
    int hostEnd = -1;    // the host's, until the helper is gone
    int helperEnd = -1;  // the new process's, at lifelineFd (Descriptors.h)
};

// Host: a new lifeline; false (errno set) when there is no pipe to be had.
bool OpenLifeline(SLifeline& line);
// Host, once the new process's ids are mapped: lets it run the helper.
bool LetGo(const SLifeline& line);

// The new process: waits for the host's go; false when the host closed the line instead.
// Raw system calls only.
bool AwaitGo(int helperEnd);

// Helper: dies with the host from now on; false when the host has died already.
bool FollowHost(int helperEnd);

}  // namespace VK::Sandbox

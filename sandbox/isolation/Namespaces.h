// The start of a helper: a new process in new user, PID, mount, network, IPC, UTS and
// cgroup namespaces, which waits for the host's go, becomes its namespace's root, takes the
// host's descriptors at their numbers and runs the helper program. Like fork (a copy, not
// shared memory), and it calls nothing but the system between the two: the host may have
// threads this copy does not.
#pragma once

#include <sys/types.h>

#include "Descriptors.h"

namespace VK::Sandbox {

struct SSpawn {
    const char* helper;
    char* const* argv;
    char* const* envp;
    int sources[handedDescriptors];  // for sharedFd on (Descriptors.h), or -1
    int go;                          // the lifeline's helper end (Lifeline.h)
};

// Host: the new process's id, or -1 with errno set. The host then maps its ids
// (Identity.h) and lets it go (Lifeline.h); until then it waits.
pid_t StartInNamespaces(const SSpawn& spawn);

}  // namespace VK::Sandbox

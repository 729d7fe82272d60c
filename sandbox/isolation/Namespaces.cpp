/*
 * Clones the host into new namespaces; the child then waits for the go, becomes root, places
 * descriptors and execs the helper, and ends with 127 if any step fails.
 */
#include "Namespaces.h"

#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Identity.h"
#include "Lifeline.h"

namespace VK::Sandbox {

pid_t StartInNamespaces(const SSpawn& spawn) {
    const long flags = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS |
                       CLONE_NEWCGROUP | SIGCHLD;
    const long pid = syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr);
    // The parent gets the child's id, or -1; only the child, which sees 0, goes on.
    if (pid != 0) return static_cast<pid_t>(pid);
    if (!AwaitGo(spawn.go)) _exit(127);
    if (!BecomeNamespaceRoot()) _exit(127);
    if (!PlaceDescriptors(spawn.sources)) _exit(127);
    execve(spawn.helper, spawn.argv, spawn.envp);
    _exit(127);
}

}  // namespace VK::Sandbox

// Who a bot process is. In its user namespace, root (0) builds its file view and user 1 runs
// the bot; on the host both are ids of this bot alone, so no other bot, host or account
// shares them. A host that is not root can map only its own user, as the namespace's root:
// the bot then keeps that id and gives up its capabilities instead (see docs/sandbox.md).
#pragma once

#include <sys/types.h>

#include <string>

namespace VK::Sandbox {

// Host: gives the new process, waiting in its new user namespace, its ids on the host.
bool MapIds(pid_t child);

// The new process, once its ids are mapped: becomes its namespace's root (the host's root is
// no one there), so that the helper keeps the capabilities it needs in its namespace to
// build its file view. Raw system calls only.
bool BecomeNamespaceRoot();

// Helper, once its file view is built: no supplementary groups, group and user 1 (or, where
// the host mapped only root, no capabilities), and no_new_privs. Empty on success, else
// what failed.
std::string DropPrivileges();

}  // namespace VK::Sandbox

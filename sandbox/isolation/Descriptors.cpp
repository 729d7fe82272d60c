/*
 * The host moves its descriptors clear of the fixed numbers, the new process puts them in place,
 * and the helper closes the rest.
 */
#include "Descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace VK::Sandbox {

int MoveAbove(int descriptor) {
    if (descriptor < 0 || descriptor >= firstFree) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, firstFree);
    close(descriptor);
    return moved;
}

bool PlaceDescriptors(const int (&sources)[handedDescriptors]) {
    for (size_t i = 0; i < handedDescriptors; ++i)
        if (sources[i] >= 0 && dup2(sources[i], static_cast<int>(i)) < 0) return false;
    return true;
}

// Only 0 through cellsFd stay open.
void CloseHostDescriptors() { close_range(cellsFd + 1, ~0u, 0); }

}  // namespace VK::Sandbox

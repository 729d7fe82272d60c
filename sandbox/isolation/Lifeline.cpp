#include "Lifeline.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "Descriptors.h"

namespace VK::Sandbox {

namespace {

constexpr char go = 'g';

}  // namespace

bool OpenLifeline(SLifeline& line) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    line.helperEnd = MoveAbove(ends[0]);
    line.hostEnd = ends[1];
    return true;
}

bool LetGo(const SLifeline& line) { return write(line.hostEnd, &go, 1) == 1; }

bool AwaitGo(int helperEnd) {
    char byte = 0;
    while (read(helperEnd, &byte, 1) < 0 && errno == EINTR) {
    }
    return byte == go;
}

bool FollowHost(int helperEnd) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    // The host may have died before the line above: then its end of the pipe is closed.
    pollfd watch{helperEnd, POLLIN, 0};
    return poll(&watch, 1, 0) == 0;
}

}  // namespace VK::Sandbox

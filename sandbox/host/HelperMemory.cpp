// The memory a helper shares with the host: files of the host's, each sized before the
// helper may touch it and sealed against growing and shrinking, so a bot can neither make
// the host's own accesses fault nor hold memory beyond its limits through them. The page
// is made before the start; the cells get a new file whenever a map needs more of them,
// sent to the helper over a socket only the two hold.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "SandboxChannel.h"
#include "sandbox/channel/SharedCall.h"
#include "sandbox/isolation/Descriptors.h"

namespace VK::Sandbox {

namespace {

constexpr unsigned fixedSize = F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;

// A memory file of `bytes`, sealed; -1 when there is none to be had.
int SealedMemory(const char* name, size_t bytes) {
    const int file = MoveAbove(memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file < 0) return -1;
    if (ftruncate(file, static_cast<off_t>(bytes)) != 0 || fcntl(file, F_ADD_SEALS, fixedSize) != 0) {
        close(file);
        return -1;
    }
    return file;
}

bool SendDescriptor(int socket, int descriptor) {
    char byte = 'c';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
    return sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
}

}  // namespace

bool CSandboxChannel::OpenMemory(int& helperSocket) {
    memory = SealedMemory("varnok-bot", cellsOffset);
    if (memory < 0) return false;
    void* page = mmap(nullptr, cellsOffset, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (page == MAP_FAILED) return false;
    shared = new (page) SSharedCall();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    cellsSocket = MoveAbove(ends[0]);
    helperSocket = MoveAbove(ends[1]);
    return cellsSocket >= 0 && helperSocket >= 0;
}

bool CSandboxChannel::NewCells(size_t bytes) {
    if (bytes == 0 || failed) return false;
    const int file = SealedMemory("varnok-cells", bytes);
    if (file < 0) return false;
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    const bool sent = view != MAP_FAILED && SendDescriptor(cellsSocket, file);
    close(file);
    if (!sent) {
        if (view != MAP_FAILED) munmap(view, bytes);
        return false;
    }
    if (cells) munmap(cells, cellBytes);
    cells = static_cast<int32_t*>(view);
    cellBytes = bytes;
    return true;
}

}  // namespace VK::Sandbox

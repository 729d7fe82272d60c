#include "OutputCapture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace VK::Tools {

COutputCapture::~COutputCapture() {
    if (descriptor >= 0) ::close(descriptor);
}

bool COutputCapture::Open(size_t keep, int lowest) {
    descriptor = memfd_create("varnok-bot-output", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor >= 0 && descriptor < lowest) {
        const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, lowest);
        ::close(descriptor);
        descriptor = moved;
    }
    // A page more than is kept tells a full call from one that wrote too much: a write that
    // does not fit stops at a page's end, past the limit.
    if (descriptor < 0 || ftruncate(descriptor, static_cast<off_t>(keep + 4096)) != 0 ||
        fcntl(descriptor, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
        return false;
    limit = keep;
    return true;
}

bool COutputCapture::Take(std::string& text) {
    text.clear();
    if (descriptor < 0) return false;
    const off_t written = ::lseek(descriptor, 0, SEEK_CUR);
    if (written <= 0) return false;
    text.resize(std::min(static_cast<size_t>(written), limit));
    const ssize_t got = ::pread(descriptor, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    ::lseek(descriptor, 0, SEEK_SET);
    return static_cast<size_t>(written) > limit;
}

void COutputCapture::Drop() {
    if (descriptor >= 0) ::lseek(descriptor, 0, SEEK_SET);
}

}  // namespace VK::Tools

// COutputCapture: a memory file that a bot's standard output and error lead to during its
// calls (BotLogs), read by the host after each call. It holds what one call may keep and a
// page more, and cannot grow: what a call writes beyond that fails in the writer (the C
// library drops it), so a bot that prints megabytes costs the host neither memory nor time.
// Is not: the redirection itself (Diag::CHostOutputCapture for a bot in the host's process;
// for a sandboxed bot its helper, whose file the host's CSandboxChannel holds).
#pragma once

#include <cstddef>
#include <string>

namespace VK::Tools {

class COutputCapture {
public:
    COutputCapture() = default;
    COutputCapture(const COutputCapture&) = delete;
    COutputCapture& operator=(const COutputCapture&) = delete;
    ~COutputCapture();

    // Makes the file, keeping `limit` bytes of a call, with a descriptor above `lowest`
    // (close-on-exec). False, errno set, when it cannot.
    bool Open(size_t limit, int lowest = 3);
    int Descriptor() const { return descriptor; }

    // Moves what was written since the last Take (from the start) into `text`, at most
    // `limit` bytes, and starts the file over; true when more was written (the rest is
    // dropped). Every descriptor of the file shares its offset: it is how far the writer got.
    bool Take(std::string& text);

private:
    int descriptor = -1;
    size_t limit = 0;
};

}  // namespace VK::Tools

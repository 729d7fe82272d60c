#include "WriteAll.h"

#include <unistd.h>

namespace VK::Tools {

bool WriteAll(int descriptor, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(descriptor, at, size);
        if (put <= 0) return false;
        at += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

}  // namespace VK::Tools

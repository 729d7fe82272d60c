// Writing a whole buffer to a descriptor, as write(2) may take only part of it. Async-signal-
// safe: the crash report and the bot logs' crash salvage use it.
#pragma once

#include <cstddef>

namespace VK::Tools {

// True when every byte went out; stops at the first write that fails or takes nothing.
bool WriteAll(int descriptor, const void* data, size_t size);

}  // namespace VK::Tools

// The resource limits of a bot process, set by the helper on itself before it loads the bot.
#pragma once

#include <cstdint>
#include <string>

namespace VK::Sandbox {

// Address space of memoryMb (not under AddressSanitizer), threads, file size, descriptors,
// no core files, locked memory, message queues or real-time priority, a CPU-time backstop.
// Empty on success, else what failed.
std::string LimitResources(uint32_t memoryMb);

}  // namespace VK::Sandbox

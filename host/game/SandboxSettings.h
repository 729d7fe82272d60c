// The settings of the bot sandbox, read by the setup from config.cfg and kept by the match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VK::Sandbox {

struct SSandboxSettings {
    bool enabled = false;          // BotSandbox: every bot library in a process of its own
    uint32_t timeLimitMs = 1000;   // BotTimeLimit: wall-clock bound of one bot call
    uint32_t loadTimeLimitMs = 0;  // bound of the helper's start and the bot's loading; 0: timeLimitMs
    uint32_t memoryLimitMb = 1024; // BotMemoryLimit: address space of one bot process
    std::string helper;            // the helper program; empty: beside this program
    // Files (relative to the working directory) every sandboxed bot may write to: the
    // plug-ins' trace.log the test tools read.
    std::vector<std::string> shared = {"trace.log"};
    size_t outputCapture = 0;      // BotLogs: when not 0, the bot's standard output and error
                                   // go to a file the host reads after each call, at most
                                   // this many bytes of one call
};

}  // namespace VK::Sandbox

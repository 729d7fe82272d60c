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
    std::string helper;            // the helper program; empty: beside this program ("-python" added for .py)
    // BotAppendFiles: files (relative to the working directory, or absolute) a sandboxed bot
    // may append to; none unless the configuration names them.
    std::vector<std::string> appendFiles;
    // BotLogs: when not 0, the bot's standard output and error are the match's to log, at
    // most this many bytes of one call; 0: the host passes them on to its own streams.
    size_t outputCapture = 0;
};

}  // namespace VK::Sandbox

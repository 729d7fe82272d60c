// What a bot in the host's own process writes to standard output and error during its
// calls (BotLogs): descriptors 1 and 2 lead to a capture file around each call only, so the
// host's and the renderer's output stay on the real streams. A link wraps the bot's own
// link and hands the match what the call wrote; the match tells its observers.
// Is not: the capture of a bot in a process of its own (its helper writes into a file of its
// own, read by the sandbox link), nor the log files (BotLogs.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/Bot.h"
#include "tools/OutputCapture.h"

namespace VK::Diag {

// The capture file and the real descriptors 1 and 2, shared by the links of all host bots.
class CHostOutputCapture {
public:
    CHostOutputCapture() = default;
    CHostOutputCapture(const CHostOutputCapture&) = delete;
    CHostOutputCapture& operator=(const CHostOutputCapture&) = delete;
    ~CHostOutputCapture();

    // Makes the capture file and keeps the real streams; false (errno set) when it cannot.
    // Crash and hang reports go to the real standard error from then on.
    bool Open();

    // Just before a bot call: the host's pending output is written out, then 1 and 2 lead
    // to the capture file.
    void Begin();
    // Just after it: 1 and 2 restored. Moves what the call wrote into `text`; true when it
    // wrote more than is kept.
    bool End(std::string& text);

private:
    Tools::COutputCapture capture;
    int savedOutput = -1;
    int savedErrors = -1;
};

// Called by CBotLogs before every bot call: where that call's lines go, should it crash the
// host (the capture is read into the log then, before the crash report). `descriptor` is
// the log when it is open (else -1: `path` is made); `path` lives until the next call.
void SetCrashLog(const char* path, int descriptor, int64_t cycle);

// Every bot of `bots` called in this process (update bound) gets its output captured.
void CaptureHostBotOutput(std::vector<std::unique_ptr<CBot>>& bots, const std::shared_ptr<CHostOutputCapture>& capture);

}  // namespace VK::Diag

// Crash and hang reports for plug-in calls made in the host's own process. The host's
// thread marks each call with a few relaxed stores (no syscall, no lock); a fatal signal
// during a call prints which plug-in took the process down, and a watchdog thread says
// when a call has not returned for a while. Nothing is printed on standard output.
//
// Not a sandbox: after the report the signal takes its usual course.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace VK::Diag {

// Who a call goes to, preformatted ("bot NAME (FILE)" or "renderer FILE") so that a
// signal handler can print it. Labels live until the process ends.
struct SCallLabel {
    char text[384] = {};
    uint32_t length = 0;
    bool renderer = false;
};

// A label for a bot; `name` is the file's stem until the bot has joined.
const SCallLabel* NewBotLabel(const std::string& name, const std::string& file);
const SCallLabel* NewRendererLabel(const std::string& file);

// The call in progress. One writer: the host's thread.
struct SCallWatch {
    std::atomic<const SCallLabel*> label{nullptr};
    std::atomic<int32_t> command{0};
    std::atomic<uint64_t> calls{0};
    std::atomic<int64_t> cycle{0};
};
extern SCallWatch callWatch;

// Around every plug-in call; a null label (a bot of this program) is not watched.
inline void EnterCall(const SCallLabel* label, int32_t command) {
    callWatch.command.store(command, std::memory_order_relaxed);
    callWatch.calls.store(callWatch.calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    callWatch.label.store(label, std::memory_order_relaxed);
}
inline void LeaveCall() { callWatch.label.store(nullptr, std::memory_order_relaxed); }
inline void SetCycle(int64_t cycle) { callWatch.cycle.store(cycle, std::memory_order_relaxed); }

// Called by BotLogs, which points descriptor 2 at a capture file during bot calls: the
// reports go to `descriptor` (the real standard error) instead; -1 goes back to 2.
void ReportTo(int descriptor);

// Called once by the host program before setup: handlers for the fatal signals and the
// watchdog thread, which reports a call after `firstReportSeconds` and every
// `repeatSeconds` after that.
void InstallCallGuard(int firstReportSeconds = 5, int repeatSeconds = 30);

}  // namespace VK::Diag

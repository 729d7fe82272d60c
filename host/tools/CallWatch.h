// Which plug-in call the host's thread is in, kept with a few relaxed stores per call (no
// syscall, no lock), so that a crash or hang report (diag/CallGuard.h) can name it. Labels
// and the command names live here too, as the reports and the match both use them.
// Is not: the reporting itself (signal handlers, watchdog), which sits in diag.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace VK::Tools {

// Who a call goes to, preformatted ("bot NAME (FILE)" or "renderer FILE") so that a
// signal handler can print it. Labels live until the process ends.
struct SCallLabel {
    char text[384] = {};
    uint32_t length = 0;
    bool renderer = false;
    // The same for a JSON document (a crash or hang on a result pipe, tools/ResultPipe.h): the
    // file and the bot's name as JSON strings, the text as the inside of one.
    std::string fileJson, nameJson, textJson;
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

// "BOT_TURN", "RENDER_FRAME"...; "a bot call" / "a render call" for a code out of range.
// Safe in a signal handler.
const char* BotCommandName(int32_t command);
const char* RenderCommandName(int32_t command);

}  // namespace VK::Tools

// BotLogs: what each bot writes to standard output and standard error during its calls goes
// to DIR/FILE.log (FILE: the bot file's name), each line prefixed with the cycle, and to the
// match's other observers (a replay records the lines). In the host the descriptors 1 and 2
// are pointed at a capture file around each bot call only while this is in use; the host's
// and the renderer's output stay on the real streams. A sandboxed bot's process writes into
// a capture file of its own, read here after each call. At most maxCallOutput bytes of one
// call are kept; the rest is cut, and a line says so. It watches the match as one of its
// observers, so a match without BotLogs pays nothing for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "../record/MatchObserver.h"
#include "OutputCapture.h"

namespace VK {
struct SGameSetup;
}

namespace VK::Diag {

class CBotLogs : public IMatchObserver {
public:
    // What one call may write before the rest is cut.
    static constexpr size_t maxCallOutput = size_t{1} << 20;
    // The line that takes the place of what was cut.
    static std::string CutLine();

    CBotLogs() = default;
    CBotLogs(const CBotLogs&) = delete;
    CBotLogs& operator=(const CBotLogs&) = delete;
    ~CBotLogs() override;

    // Called by the match start: makes the directory. False, after a line on standard
    // error, when it cannot be used; nothing is captured then.
    bool Open(const std::string& directory);

    // Just before a bot call: the host's pending output is written out, then 1 and 2 lead
    // to the capture file.
    void BotCalling(const CGame&, const CBot&) override { Begin(); }
    // Just after it: 1 and 2 restored; the captured lines go to the bot's log and to the
    // match's observers (BotWrote).
    void BotCalled(const CGame& game, const CBot& bot, uint64_t, bool) override;

    void Begin();
    void End(const CGame& game, const CBot& bot);

private:
    // The lines of one call's output, to the bot's log and to the observers.
    void Hand(const CGame& game, const CBot& bot, std::string_view text);
    int LogFor(const CBot& bot);

    std::string directory;
    COutputCapture capture;
    int savedOutput = -1;
    int savedErrors = -1;
    std::unordered_map<std::string, int> logs;  // log path -> descriptor
};

// Called by the setup before the bots are loaded: when the match has a BotLogs folder, a
// CBotLogs for it joins the match's observers, first, and sandboxed bots get their output
// captured. The lines of a call are handed on to the other observers (BotWrote) before they
// hear that the call returned.
void AttachBotLogs(SGameSetup& setup);

}  // namespace VK::Diag

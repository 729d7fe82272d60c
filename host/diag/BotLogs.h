// BotLogs: what each bot writes to standard output and standard error during its calls goes
// to DIR/FILE.log (FILE: the bot file's name), each line prefixed with the cycle. The lines
// reach the match through the bots' links (BotOutputCapture.h for bots in the host, the
// sandbox link for the others), and this observer writes the ones it hears of. At most
// maxCallOutput bytes of one call are kept; the rest is cut, and a line says so. A match
// without BotLogs pays nothing for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "BotOutputCapture.h"
#include "game/MatchObserver.h"

namespace VK {
struct SGameSetup;
}

namespace VK::Diag {

class CBotLogs : public IMatchObserver {
public:
    // What one call may write before the rest is cut.
    static constexpr size_t maxCallOutput = VK::maxCallOutput;
    // The line that takes the place of what was cut.
    static std::string CutLine() { return OutputCutLine(); }

    CBotLogs() = default;
    CBotLogs(const CBotLogs&) = delete;
    CBotLogs& operator=(const CBotLogs&) = delete;
    ~CBotLogs() override;

    // Called by the match start: makes the directory. False, after a line on standard
    // error, when it cannot be used; nothing is captured then.
    bool Open(const std::string& directory);

    // Tells the crash report where this call's lines go, should it crash the host.
    void BotCalling(const CGame& game, const CBot& bot) override;
    // A line of the bot's output, to its log.
    void BotWrote(const CGame& game, const CBot& bot, std::string_view line) override;

private:
    const std::string& PathOf(const CBot& bot);
    int LogFor(const CBot& bot);

    std::string directory;
    std::unordered_map<const CBot*, std::string> paths;  // bot -> its log's path
    std::unordered_map<std::string, int> logs;  // log path -> descriptor, once opened
};

// Called by the setup before the bots are loaded: when the match has a BotLogs folder, a
// CBotLogs for it joins the match's observers, first, and sandboxed bots get their output
// captured. Gives the capture for the bots the host loads itself (CaptureHostBotOutput),
// null without BotLogs.
std::shared_ptr<CHostOutputCapture> AttachBotLogs(SGameSetup& setup);

}  // namespace VK::Diag

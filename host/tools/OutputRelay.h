// A sandboxed bot's standard output or error passed on to the host's own stream, where it
// went when the bot wrote there itself: as it came, but control bytes other than line feeds
// and tabs shown as \xNN, and no more than a match keeps of one bot (OutputBudget.h).
// Is not: reading what the bot wrote (its capture file, OutputCapture.h), nor BotLogs.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "OutputBudget.h"

namespace VK::Tools {

class COutputRelay {
public:
    explicit COutputRelay(std::FILE* to) : to(to) {}

    // Called after each call, the loading and the end with what the stream got meanwhile;
    // `cutLine` (empty: none) follows on a line of its own, when the capture dropped some.
    void Pass(std::string_view text, const std::string& cutLine);
    // True once the match's bound is reached: nothing more is passed on, and the caller
    // need not even read what the bot wrote.
    bool Spent() const { return budget.Spent(); }

private:
    void Write(std::string_view text);

    std::FILE* to;
    COutputBudget budget{maxBotMatchOutput, maxBotMatchLines};
    bool lineOpen = false;  // the last text passed on ended within a line
};

}  // namespace VK::Tools

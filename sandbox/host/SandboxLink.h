// VK::Sandbox::CSandboxLink: the link to a bot that runs in a process of its own, through
// its CSandboxChannel. It copies the record and the bot's view of the cells into the shared
// memory, hands the call over, and copies the answer back; a process that died or overran
// a limit answers `failed` and is gone.
// Is not: the process and the hand-over (SandboxChannel.h), nor what a failure means for
// the match (CGame).
#pragma once

#include <memory>
#include <string>

#include "SandboxChannel.h"
#include "game/BotLink.h"

namespace VK::Sandbox {

class CSandboxLink final : public IBotLink {
public:
    // capturesOutput: the channel was opened with an output capture (BotLogs).
    CSandboxLink(std::unique_ptr<CSandboxChannel> channel, bool capturesOutput)
        : channel(std::move(channel)), capturesOutput(capturesOutput) {}

    SBotLinkAnswer Call(const SBotLinkCall& call) override;
    bool TakeOutput(std::string& text) override { return channel->TakeOutput(text); }
    bool Gone() const override { return channel->Failed(); }
    std::string FailureReason() const override { return channel->FailureReason(); }

private:
    std::unique_ptr<CSandboxChannel> channel;
    bool capturesOutput = false;
};

}  // namespace VK::Sandbox

#include "BotOutputCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "CallGuard.h"

namespace VK::Diag {

namespace {

// Wraps a host bot's link: the streams lead to the capture file during each call.
class CCapturedLink final : public IBotLink {
public:
    CCapturedLink(std::unique_ptr<IBotLink> inner, std::shared_ptr<CHostOutputCapture> capture)
        : inner(std::move(inner)), capture(std::move(capture)) {}

    SBotLinkAnswer Call(const SBotLinkCall& call) override {
        capture->Begin();
        SBotLinkAnswer answer = inner->Call(call);
        cut = capture->End(written);
        answer.wrote = true;
        return answer;
    }
    void Joined(const std::string& name, const std::string& file) override { inner->Joined(name, file); }
    bool TakeOutput(std::string& text) override {
        text.swap(written);
        written.clear();
        return cut;
    }
    bool Gone() const override { return inner->Gone(); }
    std::string FailureReason() const override { return inner->FailureReason(); }

private:
    std::unique_ptr<IBotLink> inner;
    std::shared_ptr<CHostOutputCapture> capture;
    std::string written;
    bool cut = false;
};

}  // namespace

CHostOutputCapture::~CHostOutputCapture() {
    if (savedErrors >= 0) ReportTo(-1);
    if (savedOutput >= 0) ::close(savedOutput);
    if (savedErrors >= 0) ::close(savedErrors);
}

bool CHostOutputCapture::Open() {
    savedOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    savedErrors = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (!capture.Open(maxCallOutput) || savedOutput < 0 || savedErrors < 0) return false;
    // A crash or hang report made during a call belongs on the real standard error.
    ReportTo(savedErrors);
    return true;
}

void CHostOutputCapture::Begin() {
    // The host's own buffered output belongs on the real standard output, before the bot's.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(capture.Descriptor(), STDOUT_FILENO);
    ::dup2(capture.Descriptor(), STDERR_FILENO);
}

bool CHostOutputCapture::End(std::string& text) {
    // Bots share this process's stdio buffers: what they printf'd is written out here.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOutput, STDOUT_FILENO);
    ::dup2(savedErrors, STDERR_FILENO);
    // What a full capture refused failed in the streams the host shares with the bot; the
    // host's own output goes on as before.
    std::clearerr(stdout);
    std::clearerr(stderr);
    std::cout.clear();
    std::cerr.clear();
    return capture.Take(text);
}

void CaptureHostBotOutput(std::vector<std::unique_ptr<CBot>>& bots, const std::shared_ptr<CHostOutputCapture>& capture) {
    if (!capture) return;
    for (auto& bot : bots)
        if (bot->update) bot->link = std::make_unique<CCapturedLink>(std::move(bot->link), capture);
}

}  // namespace VK::Diag

#include "BotOutputCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "CallGuard.h"
#include "tools/WriteAll.h"

namespace VK::Diag {

using Tools::WriteAll;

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

// What a crash report needs to hand the crashing call's output on: the capture while a host
// bot's call is under way (else -1), and that bot's log.
std::atomic<int> capturing{-1};
std::atomic<const char*> crashLogPath{nullptr};
std::atomic<int> crashLogDescriptor{-1};
std::atomic<int64_t> crashLogCycle{0};
std::string cutLine;  // made before any call: the salvage cannot allocate

// "cycle N: " into `to`, without allocation; its length.
size_t CyclePrefix(char (&to)[48], int64_t cycle) {
    char digits[24];
    size_t count = 0;
    uint64_t magnitude = cycle < 0 ? 0 - static_cast<uint64_t>(cycle) : static_cast<uint64_t>(cycle);
    do digits[count++] = static_cast<char>('0' + magnitude % 10), magnitude /= 10;
    while (magnitude);
    size_t length = 0;
    for (const char c : "cycle ") if (c) to[length++] = c;
    if (cycle < 0) to[length++] = '-';
    while (count) to[length++] = digits[--count];
    to[length++] = ':';
    to[length++] = ' ';
    return length;
}

// The crashing call's capture, line by line with its cycle, appended to the bot's log as
// the log would have had it after the call. Async-signal-safe: a static buffer, plain calls.
void SalvageCapture() {
    const int capture = capturing.load();
    const char* path = crashLogPath.load();
    if (capture < 0 || !path) return;
    int log = crashLogDescriptor.load();
    if (log < 0) log = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) return;
    char prefix[48];
    const size_t prefixLength = CyclePrefix(prefix, crashLogCycle.load());
    const off_t written = ::lseek(capture, 0, SEEK_CUR);
    const off_t kept = std::min<off_t>(written, static_cast<off_t>(maxCallOutput));
    static char buffer[65536];
    bool lineStart = true;
    for (off_t at = 0; at < kept;) {
        const ssize_t got = ::pread(capture, buffer, static_cast<size_t>(std::min<off_t>(kept - at, sizeof buffer)), at);
        if (got <= 0) break;
        at += got;
        for (ssize_t i = 0; i < got;) {
            if (lineStart) WriteAll(log, prefix, prefixLength);
            const char* end = static_cast<const char*>(std::memchr(buffer + i, '\n', static_cast<size_t>(got - i)));
            const ssize_t stop = end ? end - buffer + 1 : got;
            WriteAll(log, buffer + i, static_cast<size_t>(stop - i));
            lineStart = end != nullptr;
            i = stop;
        }
    }
    if (!lineStart) WriteAll(log, "\n", 1);  // a last line without its line feed
    if (written > kept) {
        WriteAll(log, prefix, prefixLength);
        WriteAll(log, cutLine.data(), cutLine.size());
        WriteAll(log, "\n", 1);
    }
}

}  // namespace

void SetCrashLog(const char* path, int descriptor, int64_t cycle) {
    crashLogPath.store(path);
    crashLogDescriptor.store(descriptor);
    crashLogCycle.store(cycle);
}

CHostOutputCapture::~CHostOutputCapture() {
    if (savedErrors >= 0) {
        ReportTo(-1);
        OnCrashSalvage(nullptr);
    }
    if (savedOutput >= 0) ::close(savedOutput);
    if (savedErrors >= 0) ::close(savedErrors);
}

bool CHostOutputCapture::Open() {
    savedOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    savedErrors = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (!capture.Open(maxCallOutput) || savedOutput < 0 || savedErrors < 0) return false;
    // A crash or hang report made during a call belongs on the real standard error, after
    // what the call wrote went to the bot's log.
    ReportTo(savedErrors);
    cutLine = OutputCutLine();
    OnCrashSalvage(&SalvageCapture);
    return true;
}

void CHostOutputCapture::Begin() {
    // The host's own buffered output belongs on the real standard output, before the bot's.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(capture.Descriptor(), STDOUT_FILENO);
    ::dup2(capture.Descriptor(), STDERR_FILENO);
    capturing.store(capture.Descriptor());
}

bool CHostOutputCapture::End(std::string& text) {
    // Bots share this process's stdio buffers: what they printf'd is written out here.
    std::fflush(stdout);
    std::fflush(stderr);
    capturing.store(-1);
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

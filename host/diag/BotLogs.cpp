#include "BotLogs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "../game/Game.h"
#include "../setup/Plugins.h"
#include "CallGuard.h"

namespace VK::Diag {

namespace {

void WriteAll(int descriptor, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(descriptor, data, size);
        if (put <= 0) return;
        data += put;
        size -= static_cast<size_t>(put);
    }
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CBotLogs::~CBotLogs() {
    if (savedErrors >= 0) ReportTo(-1);
    for (const auto& [path, descriptor] : logs) ::close(descriptor);
    if (savedOutput >= 0) ::close(savedOutput);
    if (savedErrors >= 0) ::close(savedErrors);
}

bool CBotLogs::Open(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path)) {
        std::cerr << "BotLogs " << path << ": not a usable directory (" << (error ? error.message() : "a file is in the way")
                  << "); bot output is not captured\n";
        return false;
    }
    savedOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    savedErrors = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (!capture.Open(maxCallOutput) || savedOutput < 0 || savedErrors < 0) {
        std::cerr << "BotLogs " << path << ": " << std::strerror(errno) << "; bot output is not captured\n";
        return false;
    }
    directory = path;
    // A crash or hang report made during a call belongs on the real standard error.
    ReportTo(savedErrors);
    return true;
}

void AttachBotLogs(SGameSetup& setup) {
    if (setup.settings.botLogs.empty()) return;
    auto logs = std::make_unique<CBotLogs>();
    if (!logs->Open(setup.settings.botLogs)) return;
    setup.settings.sandbox.outputCapture = CBotLogs::maxCallOutput;
    setup.observers.insert(setup.observers.begin(), std::move(logs));
}

std::string CBotLogs::CutLine() {
    return "[output cut: the call wrote more than " + std::to_string(maxCallOutput) + " bytes]";
}

void CBotLogs::BotCalled(const CGame& game, const CBot& bot, uint64_t, bool) { End(game, bot); }

void CBotLogs::Begin() {
    // The host's own buffered output belongs on the real standard output, before the bot's.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(capture.Descriptor(), STDOUT_FILENO);
    ::dup2(capture.Descriptor(), STDERR_FILENO);
}

void CBotLogs::End(const CGame& game, const CBot& bot) {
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
    std::string text;
    const bool cut = capture.Take(text);
    Hand(game, bot, text);
    if (cut) Hand(game, bot, CutLine());
    // A sandboxed bot's process writes into a file of its own.
    if (bot.sandbox) {
        const bool sandboxCut = bot.sandbox->TakeOutput(text);
        Hand(game, bot, text);
        if (sandboxCut) Hand(game, bot, CutLine());
    }
}

void CBotLogs::Hand(const CGame& game, const CBot& bot, std::string_view text) {
    if (text.empty()) return;
    const int64_t cycle = game.Cycle();
    const int log = LogFor(bot);
    const std::string prefix = "cycle " + std::to_string(cycle) + ": ";
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();  // a last line without its line feed
        const std::string_view line = text.substr(start, end - start);
        if (log >= 0) {
            std::string entry = prefix;
            entry.append(line);
            entry += '\n';
            WriteAll(log, entry.data(), entry.size());
        }
        for (const auto& observer : game.Observers()) observer->BotWrote(game, bot, line);
        start = end + 1;
    }
}

int CBotLogs::LogFor(const CBot& bot) {
    const std::string path = directory + "/" + FileNameOf(bot.file.empty() ? bot.name : bot.file) + ".log";
    const auto known = logs.find(path);
    if (known != logs.end()) return known->second;
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) std::cerr << "BotLogs: cannot write " << path << ": " << std::strerror(errno) << "\n";
    logs.emplace(path, descriptor);
    return descriptor;
}

}  // namespace VK::Diag

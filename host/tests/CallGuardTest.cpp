// The watchdog's timing: the first report after the set time, repeats while the call
// hangs, silence once it returns; and the hang it leaves on a result pipe when the host is
// asked to stop during such a call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "Exchange.h"
#include "diag/CallGuard.h"
#include "tools/ResultPipe.h"
#include "tools/StopRequest.h"

namespace VK {
namespace {

// Once per process: the handlers chain to those they replace.
void InstallGuard() {
    static const bool installed = (Diag::InstallCallGuard("Renderer", "BotSandbox", 1, 2), true);
    (void)installed;
}

// Standard error into a pipe for as long as it lives; Take gives what came so far.
class CErrorsCapture {
public:
    CErrorsCapture() {
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        saved = dup(STDERR_FILENO);
        dup2(ends[1], STDERR_FILENO);
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    ~CErrorsCapture() {
        dup2(saved, STDERR_FILENO);
        close(saved);
        close(ends[0]);
        close(ends[1]);
    }
    std::string Take() { return ReadAvailable(ends[0]); }
    static std::string ReadAvailable(int descriptor) {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    }

private:
    int ends[2] = {-1, -1};
    int saved = -1;
};

// What `read` gives, until `done` holds of it or 20 s have passed.
std::string ReadUntil(const std::function<std::string()>& read, const std::function<bool(const std::string&)>& done) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(text) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text += read();
    }
    return text;
}

TEST(CallGuard, TheWatchdogReportsAHangingCallAndRepeatsUntilItReturns) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int savedErrors = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);

    InstallGuard();
    Tools::SetCycle(7);
    Tools::EnterCall(Tools::NewBotLabel("slowpoke", "B/slow.so"), BOT_TURN);
    std::this_thread::sleep_for(std::chrono::milliseconds(3600));
    Tools::LeaveCall();
    Tools::EnterCall(Tools::NewRendererLabel("R/quick.so"), RENDER_FRAME);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Tools::LeaveCall();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    dup2(savedErrors, STDERR_FILENO);
    close(savedErrors);
    close(pipeEnds[1]);
    std::string errors;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);

    const std::string hint = "  (with BotSandbox 1 in config.cfg each bot runs in a process of its own: a bot that "
                             "crashes or hangs is taken out and the match goes on)\n";
    EXPECT_EQ(errors, "bot slowpoke (B/slow.so) has not answered BOT_TURN for 1 s (cycle 7)\n" + hint +
                          "bot slowpoke (B/slow.so) has not answered BOT_TURN for 3 s (cycle 7)\n" + hint);
}

// A stop request during a call the watchdog has reported: the host will be killed in the
// call, so the hang is the one document of its result pipe, and the result itself is not
// written after it. A report without a stop request leaves the pipe alone.
TEST(CallGuard, AHangAtAStopRequestIsLeftOnTheResultPipe) {
    InstallGuard();
    int result[2];
    ASSERT_EQ(pipe2(result, O_CLOEXEC | O_NONBLOCK), 0);
    Tools::OfferResultPipe(result[1]);
    const std::string line = "bot h\"x (Red/h-1.so) has not answered BOT_TURN for 1 s (cycle 4)";
    std::string errors;
    {
        CErrorsCapture capture;
        Tools::SetCycle(4);
        Tools::EnterCall(Tools::NewBotLabel("h\"x", "Red/h-1.so"), BOT_TURN);
        errors = ReadUntil([&] { return capture.Take(); },
                           [&](const std::string& text) { return text.find(line) != std::string::npos; });
        EXPECT_EQ(CErrorsCapture::ReadAvailable(result[0]), "") << "no stop was asked for";
        Tools::SetStopRequested(true);
        const std::string text = ReadUntil([&] { return CErrorsCapture::ReadAvailable(result[0]); },
                                           [](const std::string& text) { return text.ends_with("}\n"); });
        Tools::LeaveCall();
        Tools::SetStopRequested(false);
        const auto document = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(document.is_object()) << text;
        EXPECT_EQ(document["version"], 1);
        EXPECT_EQ(document["result"], "none");
        const nlohmann::json expected = {{"file", "Red/h-1.so"}, {"name", "h\"x"}, {"call", "BOT_TURN"},
                                         {"cycle", 4},           {"seconds", 1},   {"report", line}};
        EXPECT_EQ(document["hang"], expected) << text;
    }
    EXPECT_NE(errors.find(line + "\n"), std::string::npos) << errors;
    EXPECT_EQ(Tools::TakeResultPipe(), -1) << "the result comes too late";
    Tools::WithdrawResultPipe();
    close(result[0]);
    close(result[1]);
}

}  // namespace
}  // namespace VK

// The watchdog's timing: the first report after the set time, repeats while the call
// hangs, silence once it returns.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "Exchange.h"
#include "diag/CallGuard.h"

namespace VK {
namespace {

TEST(CallGuard, TheWatchdogReportsAHangingCallAndRepeatsUntilItReturns) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int savedErrors = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);

    Diag::InstallCallGuard("Renderer", "BotSandbox", 1, 2);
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

}  // namespace
}  // namespace VK

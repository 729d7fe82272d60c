#include "Console.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "Pacer.h"

namespace tessaline {

const SConsoleStyle plainStyle{"", "", "\n", "", false};

// Redrawing over the old frame instead of clearing it first is what keeps it from
// flickering: home, each line erased only past its end, then everything below erased.
// The maximise request is xterm's; terminals that do not know it ignore it.
const SConsoleStyle terminalStyle{"\x1b[9;1t", "\x1b[H", "\x1b[K\n", "\x1b[J", true};

namespace {

// At most this many frames a second, so that a person can follow the match.
constexpr int framesPerSecond = 30;

class CPlainConsole final : public IConsole {
public:
    const SConsoleStyle& Style() const override { return plainStyle; }
    void AwaitFrameSlot() override {}
};

class CTerminalConsole final : public IConsole {
public:
    const SConsoleStyle& Style() const override { return terminalStyle; }

    void AwaitFrameSlot() override {
        std::this_thread::sleep_until(pacer.Admit(CFramePacer::Clock::now()));
    }

private:
    CFramePacer pacer{std::chrono::duration_cast<CFramePacer::Clock::duration>(std::chrono::seconds(1)) /
                      framesPerSecond};
};

}  // namespace

std::unique_ptr<IConsole> CreateStandardConsole() {
    if (isatty(STDOUT_FILENO)) return std::make_unique<CTerminalConsole>();
    return std::make_unique<CPlainConsole>();
}

}  // namespace tessaline

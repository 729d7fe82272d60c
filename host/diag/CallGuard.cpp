#include "CallGuard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Exchange.h"
#include "tools/CrashFiles.h"
#include "tools/WriteAll.h"

namespace VK::Diag {

using Tools::callWatch;
using Tools::SCallLabel;

namespace {

// Where reports go: standard error, unless a bot's output is being captured from it.
std::atomic<int> reportDescriptor{STDERR_FILENO};

const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousActions[sizeof fatalSignals / sizeof fatalSignals[0]];

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "a fatal signal";
    }
}

const char* CommandName(bool renderer, int32_t command) {
    return renderer ? Tools::RenderCommandName(command) : Tools::BotCommandName(command);
}

// Async-signal-safe line building: fixed buffer, no allocation, no locale.
struct SLine {
    char text[768];
    size_t length = 0;
    void Add(const char* piece, size_t size) {
        if (size > sizeof text - length) size = sizeof text - length;
        std::memcpy(text + length, piece, size);
        length += size;
    }
    void Add(const char* piece) { Add(piece, std::strlen(piece)); }
    void Add(int64_t number) {
        char digits[24];
        size_t at = sizeof digits;
        uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
        do digits[--at] = static_cast<char>('0' + magnitude % 10), magnitude /= 10;
        while (magnitude);
        if (number < 0) digits[--at] = '-';
        Add(digits + at, sizeof digits - at);
    }
    void Write() const { Tools::WriteAll(reportDescriptor.load(std::memory_order_relaxed), text, length); }
};

// Made once at install, before a handler can read them.
std::string rendererHint, botHint;

const char* Hint(const SCallLabel& label) { return label.renderer ? rendererHint.c_str() : botHint.c_str(); }

}  // namespace

void ReportTo(int descriptor) { reportDescriptor.store(descriptor >= 0 ? descriptor : STDERR_FILENO); }

namespace {

std::atomic<void (*)()> crashSalvage{nullptr};

// What the host and a bot in it printed to standard output and the C library still holds:
// written straight from the buffer, with no lock (the crashed call may hold it), as an
// exit would have. The buffer is then emptied, so that nothing is written twice.
void FlushPendingOutput() {
#ifdef __GLIBC__
    FILE* out = stdout;
    const char* from = out->_IO_write_base;
    const char* to = out->_IO_write_ptr;
    if (!from || to <= from) return;
    Tools::WriteAll(STDOUT_FILENO, from, static_cast<size_t>(to - from));
    out->_IO_write_ptr = out->_IO_write_base;
#endif
}

}  // namespace

void OnCrashSalvage(void (*salvage)()) { crashSalvage.store(salvage); }

namespace {

void OnFatalSignal(int signal) {
    FlushPendingOutput();
    if (void (*salvage)() = crashSalvage.load()) salvage();
    Tools::RemoveCrashFiles();
    const SCallLabel* label = callWatch.label.load(std::memory_order_relaxed);
    if (label) {
        SLine line;
        line.Add(label->text, label->length);
        line.Add(" crashed with ");
        line.Add(SignalName(signal));
        line.Add(" in ");
        line.Add(CommandName(label->renderer, callWatch.command.load(std::memory_order_relaxed)));
        line.Add(", cycle ");
        line.Add(callWatch.cycle.load(std::memory_order_relaxed));
        line.Add("\n");
        line.Add(Hint(*label));
        line.Write();
    }
    // The signal's usual course: the previous disposition, so the exit status is the signal's.
    for (size_t i = 0; i < sizeof fatalSignals / sizeof fatalSignals[0]; ++i)
        if (fatalSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    raise(signal);
}

void Watch(int firstReportSeconds, int repeatSeconds) {
    // Signals meant for the process are the host thread's to take.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    using Clock = std::chrono::steady_clock;
    uint64_t watchedCall = 0;
    Clock::time_point since = Clock::now();
    int64_t nextReport = firstReportSeconds;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const SCallLabel* label = callWatch.label.load(std::memory_order_relaxed);
        const uint64_t call = callWatch.calls.load(std::memory_order_relaxed);
        if (!label || call != watchedCall) {
            watchedCall = call;
            since = Clock::now();
            nextReport = firstReportSeconds;
            continue;
        }
        const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since).count();
        if (seconds < nextReport) continue;
        nextReport += repeatSeconds;
        SLine line;
        line.Add(label->text, label->length);
        line.Add(" has not answered ");
        line.Add(CommandName(label->renderer, callWatch.command.load(std::memory_order_relaxed)));
        line.Add(" for ");
        line.Add(seconds);
        line.Add(" s (cycle ");
        line.Add(callWatch.cycle.load(std::memory_order_relaxed));
        line.Add(")\n");
        line.Add(Hint(*label));
        line.Write();
    }
}

}  // namespace

void InstallCallGuard(const char* rendererKey, const char* sandboxKey, int firstReportSeconds, int repeatSeconds) {
    rendererHint = std::string("  (choose another ") + rendererKey + " in config.cfg)\n";
    botHint = std::string("  (with ") + sandboxKey +
              " 1 in config.cfg each bot runs in a process of its own: a bot that crashes or hangs is taken out and "
              "the match goes on)\n";
    // Its own stack, so that a bot that overflows its stack is still reported.
    static char* alternateStack = new char[65536];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = 65536;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof fatalSignals / sizeof fatalSignals[0]; ++i)
        sigaction(fatalSignals[i], &action, &previousActions[i]);
    std::thread(Watch, firstReportSeconds, repeatSeconds).detach();
}

}  // namespace VK::Diag

#include "CallGuard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "Exchange.h"
#include "tools/CrashFiles.h"
#include "tools/ResultPipe.h"
#include "tools/StopRequest.h"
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

// Async-signal-safe text: no allocation, no locale. `Out` takes each piece.
template <class Out>
struct SText {
    Out& out;
    void Add(const char* piece, size_t size) { out.Put(piece, size); }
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
};

// A report line in a fixed buffer, written in one go.
struct SLine {
    char text[768];
    size_t length = 0;
    void Put(const char* piece, size_t size) {
        if (size > sizeof text - length) size = sizeof text - length;
        std::memcpy(text + length, piece, size);
        length += size;
    }
    SText<SLine> Text() { return {*this}; }
    void Write() const { Tools::WriteAll(reportDescriptor.load(std::memory_order_relaxed), text, length); }
};

// A document written piece by piece, straight to its descriptor.
struct SDocumentOut {
    int descriptor;
    void Put(const char* piece, size_t size) { Tools::WriteAll(descriptor, piece, size); }
};

// Made once at install, before a handler can read them.
std::string rendererHint, botHint;

const char* Hint(const SCallLabel& label) { return label.renderer ? rendererHint.c_str() : botHint.c_str(); }

// One crash or hang of a plug-in call: whose call, which, when, and what happened to it
// (`tail`, the report line after the label).
struct SCallFacts {
    SCallFacts(const SCallLabel& label, int32_t command, int64_t cycle)
        : label(&label), command(command), cycle(cycle) {}
    const SCallLabel* label;
    int32_t command;
    int64_t cycle;
    SLine tail;

    const char* CommandName() const { return VK::Diag::CommandName(label->renderer, command); }
    // The report on standard error: label, tail, the hint.
    void Report() const {
        SLine line;
        auto text = line.Text();
        text.Add(label->text, label->length);
        text.Add(tail.text, tail.length);
        text.Add("\n");
        text.Add(Hint(*label));
        line.Write();
    }
};

// A bot's crash or hang as the one document of a result pipe, when there is one and nothing
// took it yet: {"version": 1, "result": "none", KIND: {"file", "name", "call", "cycle", the
// fields `detail` adds, "report": the report line}}. Layout: docs/result-format.md.
template <class Detail>
void LeaveOnResultPipe(const SCallFacts& facts, const char* kind, Detail detail) {
    if (facts.label->renderer) return;
    const int descriptor = Tools::TakeResultPipe();
    if (descriptor < 0) return;
    SDocumentOut out{descriptor};
    SText<SDocumentOut> document{out};
    const SCallLabel& label = *facts.label;
    document.Add("{\n  \"version\": 1,\n  \"result\": \"none\",\n  \"");
    document.Add(kind);
    document.Add("\": {\"file\": ");
    document.Add(label.fileJson.data(), label.fileJson.size());
    document.Add(", \"name\": ");
    document.Add(label.nameJson.data(), label.nameJson.size());
    document.Add(", \"call\": \"");
    document.Add(facts.CommandName());
    document.Add("\", \"cycle\": ");
    document.Add(facts.cycle);
    document.Add(", ");
    detail(document);
    document.Add("\"report\": \"");
    document.Add(label.textJson.data(), label.textJson.size());
    document.Add(facts.tail.text, facts.tail.length);  // ASCII: command and signal names, numbers
    document.Add("\"}\n}\n");
    Tools::ResultPipeWritten();
}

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
        SCallFacts facts{*label, callWatch.command.load(std::memory_order_relaxed),
                         callWatch.cycle.load(std::memory_order_relaxed)};
        auto tail = facts.tail.Text();
        tail.Add(" crashed with ");
        tail.Add(SignalName(signal));
        tail.Add(" in ");
        tail.Add(facts.CommandName());
        tail.Add(", cycle ");
        tail.Add(facts.cycle);
        facts.Report();
        // A result pipe whose reader has gone must not end the process with SIGPIPE instead.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, nullptr);
        LeaveOnResultPipe(facts, "crash", [&](SText<SDocumentOut>& document) {
            document.Add("\"signal\": \"");
            document.Add(SignalName(signal));
            document.Add("\", ");
        });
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
    std::optional<SCallFacts> reported;  // the last report of the call watched now
    int64_t reportedSeconds = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const SCallLabel* label = callWatch.label.load(std::memory_order_relaxed);
        const uint64_t call = callWatch.calls.load(std::memory_order_relaxed);
        if (!label || call != watchedCall) {
            watchedCall = call;
            since = Clock::now();
            nextReport = firstReportSeconds;
            reported.reset();
            continue;
        }
        const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since).count();
        if (seconds >= nextReport) {
            nextReport += repeatSeconds;
            reported.emplace(*label, callWatch.command.load(std::memory_order_relaxed),
                             callWatch.cycle.load(std::memory_order_relaxed));
            reportedSeconds = seconds;
            auto tail = reported->tail.Text();
            tail.Add(" has not answered ");
            tail.Add(reported->CommandName());
            tail.Add(" for ");
            tail.Add(seconds);
            tail.Add(" s (cycle ");
            tail.Add(reported->cycle);
            tail.Add(")");
            reported->Report();
        }
        // Asked to stop while a call it has reported hangs: the host will be killed in it,
        // so the hang is what its result pipe tells (once; the pipe takes one document).
        if (reported && Tools::StopRequested())
            LeaveOnResultPipe(*reported, "hang", [&](SText<SDocumentOut>& document) {
                document.Add("\"seconds\": ");
                document.Add(reportedSeconds);
                document.Add(", ");
            });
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

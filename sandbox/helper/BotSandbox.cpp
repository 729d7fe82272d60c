// varnok-bot-sandbox: runs one bot library in a process of its own for the host.
// usage (by the host only): varnok-bot-sandbox LIBRARY MEMORY_MB WORKDIR capture|-
// [SHARED_FILE...], started by the host in new user, PID, mount, network and IPC namespaces,
// with the shared memory file on descriptor 3, with "capture" the file for the bot's
// standard output and error on descriptor 4, the library on 5 and the read end of the
// host's lifeline pipe on 6 (sandbox/isolation/Descriptors.h). It contains itself (the
// steps of sandbox/isolation/ and those beside this file), loads the library, says whether
// it bound "update", then serves the host's calls on the shared record until told to quit.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "Landlock.h"
#include "Limits.h"
#include "SystemCallFilter.h"
#include "sandbox/channel/HandOver.h"
#include "sandbox/channel/SharedCall.h"
#include "sandbox/isolation/Descriptors.h"
#include "sandbox/isolation/Environment.h"
#include "sandbox/isolation/FileView.h"
#include "sandbox/isolation/Identity.h"
#include "sandbox/isolation/Lifeline.h"
#include "sandbox/python/PythonBot.h"
#include "tools/DLL.h"
#include "tools/PythonBotFile.h"

namespace VK::Sandbox {

namespace {

SSharedCall* shared = nullptr;

// The helper is the first process of its PID namespace, which the kernel does not let die by
// a signal it sends itself while the action is the default. So every deadly signal is
// caught, named in the shared page and turned into exit status 128 + signal, which the
// host reads as that signal.
void EndBySignal(int signal) {
    shared->endSignal = signal;
    syscall(SYS_exit_group, 128 + signal);
}

// A fault while the address space is full is the memory limit, not a bug of the bot's own:
// a C bot that finds malloc's null and writes to it ends here.
void OnFault(int signal) {
    void* probe = mmap(nullptr, size_t{16} << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) {
        shared->outcome = OutcomeWord(EBotCallOutcome::failed);
        _exit(1);
    }
    munmap(probe, size_t{16} << 20);
    EndBySignal(signal);
}

void CatchDeadlySignals() {
    static char alternate[65536];
    const stack_t stack{alternate, 0, sizeof alternate};
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_flags = SA_ONSTACK;
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGTERM, SIGINT, SIGQUIT,
                             SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE,
                             SIGIO, SIGPWR, SIGSTKFLT}) {
        action.sa_handler = signal == SIGSEGV || signal == SIGBUS ? &OnFault : &EndBySignal;
        sigaction(signal, &action, nullptr);
    }
}

// Between calls the helper's one thread runs nothing of the bot's: a signal handler of the
// bot's (a timer's, say) would otherwise run while another bot is being called. So every
// signal is held from before each answer until the next call, and the bot's own mask is
// put back for the call.
sigset_t botSignalMask;

void HoldSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &botSignalMask);
}

void ReleaseSignals() { pthread_sigmask(SIG_SETMASK, &botSignalMask, nullptr); }

class CCellView {
public:
    // The bot's view of the cells, remapped when the host has grown them.
    int32_t* Cells() {
        const uint64_t bytes = shared->cellBytes;
        if (bytes == mapped) return cells;
        if (cells) munmap(cells, mapped);
        cells = nullptr;
        mapped = 0;
        void* view = bytes ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, sharedFd, cellsOffset) : MAP_FAILED;
        if (view == MAP_FAILED) return nullptr;
        cells = static_cast<int32_t*>(view);
        mapped = bytes;
        return cells;
    }

private:
    int32_t* cells = nullptr;
    uint64_t mapped = 0;
};

void Serve(UpdateFunction update) {
    CCellView view;
    while (AwaitCall(*shared)) {
        ReleaseSignals();
        SExchange& record = shared->record;
        // The bot may have overwritten the pointer during its last call, as in the host.
        record.cells = shared->withCells ? view.Cells() : nullptr;
        EBotCallOutcome outcome = EBotCallOutcome::returned;
        try {
            update(&record);
        } catch (const std::bad_alloc&) {
            outcome = EBotCallOutcome::failed;  // the memory limit
        } catch (...) {
            outcome = EBotCallOutcome::threw;
        }
        // In the host a bot's output shares the host's buffer; here it must be out before
        // the host writes again (or reads the capture), to keep the order. What a full
        // capture refused is dropped, so that it does not spill into the next call.
        std::fflush(stdout);
        std::fflush(stderr);
        std::clearerr(stdout);
        std::clearerr(stderr);
        shared->outcome = OutcomeWord(outcome);
        HoldSignals();
        Answer(*shared);
    }
}

int Run(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "varnok-bot-sandbox is started by Varnok for a bot in a process of its own, not by hand\n");
        return 2;
    }
    const bool capture = std::string(argv[4]) == "capture";
    struct stat info {};
    if (fstat(sharedFd, &info) != 0 || info.st_size < static_cast<off_t>(cellsOffset)) return 4;
    void* page = mmap(nullptr, cellsOffset, PROT_READ | PROT_WRITE, MAP_SHARED, sharedFd, 0);
    if (page == MAP_FAILED) return 4;
    shared = static_cast<SSharedCall*>(page);
    CatchDeadlySignals();

    SFileView view;
    view.library = argv[1];
    view.libraryFd = libraryFd;
    view.workDir = argv[3];
    for (int i = 5; i < argc && view.shared.size() < maxSharedFiles; ++i) {
        view.shared.emplace_back(argv[i]);
        view.sharedMounts.push_back(firstSharedFd + i - 5);
    }
    const uint32_t memoryMb = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    view.scratch = ScratchFolder(view);
    UseScratchFolder(view.scratch);
    // A session and process group of its own: "the caller's group" then means itself.
    setsid();
    std::string error = BuildFileView(view);
    if (error.empty()) error = DropPrivileges();
    if (error.empty()) error = RestrictFiles(view);
    if (error.empty()) error = LimitResources(memoryMb);
    if (error.empty() && !FollowHost(lifelineFd)) return 3;
    close(lifelineFd);
    // Nothing else of the host's: the shared mounts are placed by now.
    if (error.empty()) CloseHostDescriptors(capture);
    if (error.empty()) error = FilterCalls();
    if (!error.empty()) {
        std::fprintf(stderr, "varnok-bot-sandbox: cannot contain %s: %s\n", argv[1], error.c_str());
        return 5;
    }
    // The helper's own complaints above went to the host's standard error; from here on
    // everything written is the bot's.
    if (capture && (dup2(outputFd, STDOUT_FILENO) < 0 || dup2(outputFd, STDERR_FILENO) < 0 || close(outputFd) != 0))
        return 6;

    // The library's own start-up code runs contained too.
    Tools::CDLL library;
    UpdateFunction update = nullptr;
    std::string loadError;
    if (IsPythonBotFile(argv[1])) {
        update = Python::LoadBot(argv[1], loadError);
    } else {
        if (library.Load(argv[1])) update = reinterpret_cast<UpdateFunction>(library.GetSymbol("update"));
        loadError = Tools::CDLL::LastLoadError();
    }
    loadError.copy(shared->loadError, sizeof shared->loadError - 1);
    shared->loaded = update ? 1 : 0;
    HoldSignals();
    Answer(*shared);
    if (update) Serve(update);
    return 0;
}

}  // namespace

}  // namespace VK::Sandbox

#if defined(__SANITIZE_ADDRESS__)
// The leak check stops the process with a tracer that the filter rightly forbids.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

int main(int argc, char** argv) { return VK::Sandbox::Run(argc, argv); }

// varnok-bot-sandbox and varnok-bot-sandbox-python: run one bot in a process of its own for
// the host (the second also a Python bot; BotLoad.h).
// usage (by the host only): varnok-bot-sandbox LIBRARY MEMORY_MB WORKDIR [SHARED_FILE...],
// started by the host in new user, PID, mount, network and IPC namespaces, with /dev/null
// and the host's capture files as its standard streams, the shared memory file on
// descriptor 3, the socket for the cells' memory files on 4, the library on 5 and the read
// end of the host's lifeline pipe on 6 (sandbox/isolation/Descriptors.h). It contains itself (the
// steps of sandbox/isolation/ and those beside this file), loads the library, says whether
// it bound "update", then serves the host's calls on the shared record until told to quit.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "BotLoad.h"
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
#include "tools/DLL.h"

namespace VK::Sandbox {

namespace {

SSharedCall* shared = nullptr;

// Exit statuses of a helper that cannot serve: its page or its cells are not what the host
// made them.
constexpr int noPageStatus = 4;
constexpr int noCellsStatus = 7;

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

// The newest memory file the host sent for the cells, -1 when there is none. Each is sealed
// at the size the host set for it; one of any other size is none of the host's.
int ReceiveCells(uint64_t bytes) {
    int newest = -1;
    for (;;) {
        char byte = 0;
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(cellsFd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) <= 0) break;
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (!header || header->cmsg_type != SCM_RIGHTS || header->cmsg_len != CMSG_LEN(sizeof(int))) continue;
        if (newest >= 0) close(newest);
        std::memcpy(&newest, CMSG_DATA(header), sizeof newest);
    }
    struct stat info {};
    const int seals = newest >= 0 ? fcntl(newest, F_GET_SEALS) : 0;
    if (newest >= 0 && (fstat(newest, &info) != 0 || static_cast<uint64_t>(info.st_size) != bytes ||
                        (seals & (F_SEAL_GROW | F_SEAL_SHRINK)) != (F_SEAL_GROW | F_SEAL_SHRINK))) {
        close(newest);
        return -1;
    }
    return newest;
}

class CCellView {
public:
    // The bot's view of the cells, remapped when the host has sent a new file for them.
    // A helper that cannot map what the host set fails: the host's map is the bot's only.
    int32_t* Cells() {
        const uint64_t bytes = shared->cellBytes;
        if (bytes == mapped) return cells;
        if (cells) munmap(cells, mapped);
        cells = nullptr;
        mapped = 0;
        const int file = ReceiveCells(bytes);
        void* view = file >= 0 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0) : MAP_FAILED;
        if (file >= 0) close(file);
        if (view == MAP_FAILED) _exit(noCellsStatus);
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
    if (argc < 4) {
        std::fprintf(stderr, "varnok-bot-sandbox is started by Varnok for a bot in a process of its own, not by hand\n");
        return 2;
    }
    // The page the host sized and sealed, or none at all.
    struct stat info {};
    const int seals = fcntl(sharedFd, F_GET_SEALS);
    if (fstat(sharedFd, &info) != 0 || info.st_size != static_cast<off_t>(cellsOffset) || seals < 0 ||
        (seals & (F_SEAL_GROW | F_SEAL_SHRINK)) != (F_SEAL_GROW | F_SEAL_SHRINK))
        return noPageStatus;
    void* page = mmap(nullptr, cellsOffset, PROT_READ | PROT_WRITE, MAP_SHARED, sharedFd, 0);
    if (page == MAP_FAILED) return noPageStatus;
    shared = static_cast<SSharedCall*>(page);
    CatchDeadlySignals();

    SFileView view;
    view.library = argv[1];
    view.libraryFd = libraryFd;
    view.workDir = argv[3];
    for (int i = 4; i < argc && view.shared.size() < maxSharedFiles; ++i) {
        view.shared.emplace_back(argv[i]);
        view.sharedMounts.push_back(firstSharedFd + i - 4);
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
    if (error.empty()) CloseHostDescriptors();
    if (error.empty()) error = FilterCalls();
    if (!error.empty()) {
        std::fprintf(stderr, "varnok-bot-sandbox: cannot contain %s: %s\n", argv[1], error.c_str());
        return 5;
    }
    // Its standard streams are the host's capture files from the start: the helper's own
    // complaints above reach the host's standard error through them, and everything the
    // library writes is the bot's.

    // The library's own start-up code runs contained too.
    Tools::CDLL library;
    std::string loadError;
    const UpdateFunction update = LoadBot(argv[1], library, loadError);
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

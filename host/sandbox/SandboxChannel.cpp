#include "SandboxChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <vector>
#include <new>

#include "Futex.h"
#include "SharedCall.h"

extern char** environ;

namespace VK::Sandbox {

namespace {

// A bot call that answers within this many rounds is taken without sleeping: most answer
// in microseconds, and a sleep and wake-up would cost more than the call.
constexpr int spinRounds = 2000;
// While it sleeps, the host looks this often whether the bot's process has died.
constexpr int64_t deathCheckNs = 1000000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The helper is the first process of its PID namespace: it ends a deadly signal by exit
// status 128 + signal and names the signal in the shared page.
std::string ReasonOf(int status, int32_t endSignal) {
    int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (WIFEXITED(status) && endSignal > 0 && endSignal < 65 && WEXITSTATUS(status) == 128 + endSignal)
        signal = endSignal;
    if (signal) {
        const char* name = sigabbrev_np(signal);
        return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
    }
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

bool WriteFile(const std::string& path, const std::string& text) {
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(file) == 0 && written;
}

// Host ids for one bot's user namespace: two (its namespace's root, which builds its file
// view, and the user it then runs as), from high above any account's, distinct per host
// process (its PID) and per bot within it (up to 128 at once).
uint32_t NextIds() {
    static uint32_t counter = 0;
    const uint32_t slot = ((static_cast<uint32_t>(getpid()) & 0x3FFFFF) << 7) | (counter++ & 0x7F);
    return 0x80000000u + slot * 2;
}

// Gives the child, waiting in its new user namespace, ids of its own on the host.
bool MapIds(pid_t child) {
    const std::string proc = "/proc/" + std::to_string(child) + "/";
    if (geteuid() != 0) {
        // Without root only the host's own user can be mapped: the bot shares it (see
        // docs/sandbox.md).
        return WriteFile(proc + "setgroups", "deny") &&
               WriteFile(proc + "uid_map", "0 " + std::to_string(geteuid()) + " 1\n") &&
               WriteFile(proc + "gid_map", "0 " + std::to_string(getegid()) + " 1\n");
    }
    const uint32_t ids = NextIds();
    const std::string map = "0 " + std::to_string(ids) + " 1\n1 " + std::to_string(ids + 1) + " 1\n";
    return WriteFile(proc + "uid_map", map) && WriteFile(proc + "gid_map", map);
}

// Moves a descriptor to `lowest` or above, keeping close-on-exec: the child's dup2 onto
// the helper's fixed numbers must not overwrite one it still has to copy.
int MoveAbove(int descriptor, int lowest) {
    if (descriptor < 0 || descriptor >= lowest) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, lowest);
    close(descriptor);
    return moved;
}

constexpr int firstFree = 10;

struct SSpawn {
    const char* helper;
    char* const* argv;
    char* const* envp;
    int sources[4 + maxSharedFiles];  // for descriptors 3 on, or -1
    int go;                           // the child waits for one byte here before it runs the helper
};

// A new process in new user, PID, mount, network, IPC, UTS and cgroup namespaces. It
// waits until the host has mapped its ids, then runs the helper. Like fork (a copy, not
// shared memory), and it calls nothing but the system between the two.
pid_t StartInNamespaces(const SSpawn& spawn) {
    const long flags = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS |
                       CLONE_NEWCGROUP | SIGCHLD;
    const long pid = syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr);
    if (pid != 0) return static_cast<pid_t>(pid);
    char go = 0;
    while (read(spawn.go, &go, 1) < 0 && errno == EINTR) {
    }
    if (go != 'g') _exit(127);
    // Become the namespace's root (the host's root is no one here), so that the helper keeps
    // the capabilities it needs in its namespace to build its file view. Raw calls: the C
    // library's would signal threads this copy does not have.
    if (syscall(SYS_setresgid, 0, 0, 0) != 0 || syscall(SYS_setresuid, 0, 0, 0) != 0) _exit(127);
    for (int i = 0; i < 4 + static_cast<int>(maxSharedFiles); ++i)
        if (spawn.sources[i] >= 0 && dup2(spawn.sources[i], 3 + i) < 0) _exit(127);
    execve(spawn.helper, spawn.argv, spawn.envp);
    _exit(127);
}

// The helper's environment: nothing of the host's but the sanitizers' options.
std::vector<std::string> HelperEnvironment() {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=/tmp", "TMPDIR=/tmp"};
    for (char** entry = environ; *entry; ++entry)
        for (const char* kept : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="})
            if (std::strncmp(*entry, kept, std::strlen(kept)) == 0) environment.emplace_back(*entry);
    return environment;
}

std::string WorkingDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "/";
}

// The files every bot may append to, made when missing (and then removed at exit when
// still empty, so that no stray file is left), writable for the bots' users.
std::vector<std::string> PreparedSharedFiles(const SSandboxSettings& settings, const std::string& workDir) {
    static std::vector<std::string> made;
    std::vector<std::string> paths;
    for (const std::string& name : settings.shared) {
        const std::string path = name[0] == '/' ? name : workDir + "/" + name;
        bool existed = access(path.c_str(), F_OK) == 0;
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (file < 0) continue;
        struct stat info {};
        const bool regular = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
        if (regular) fchmod(file, 0666);
        close(file);
        if (!regular) continue;
        paths.push_back(path);
        if (existed || std::find(made.begin(), made.end(), path) != made.end()) continue;
        if (made.empty())
            std::atexit([] {
                for (const std::string& file : made) {
                    struct stat info {};
                    if (stat(file.c_str(), &info) == 0 && info.st_size == 0) unlink(file.c_str());
                }
            });
        made.push_back(path);
    }
    return paths;
}

}  // namespace

std::string HelperPath(const SSandboxSettings& settings) {
    if (!settings.helper.empty()) return settings.helper;
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "varnok-bot-sandbox";
    const std::string program(self, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/') + 1) + "varnok-bot-sandbox";
}

std::unique_ptr<CSandboxChannel> CSandboxChannel::Open(const std::string& library, const SSandboxSettings& settings,
                                                       std::string& error, std::string& loadError) {
    auto channel = Start(library, settings, error, loadError);
    if (!channel || !channel->AwaitLoaded(error, loadError)) return nullptr;
    return channel;
}

std::unique_ptr<CSandboxChannel> CSandboxChannel::Start(const std::string& library, const SSandboxSettings& settings,
                                                        std::string& error, std::string& loadError) {
    error.clear();
    loadError.clear();
    // No bot (nor anyone else of the host's user) may read or trace the host's memory.
    prctl(PR_SET_DUMPABLE, 0);
    std::unique_ptr<CSandboxChannel> channel(new CSandboxChannel());
    channel->timeLimitMs = settings.timeLimitMs;
    channel->loadTimeLimitMs = settings.loadTimeLimitMs ? settings.loadTimeLimitMs : settings.timeLimitMs;
    const std::string helper = HelperPath(settings);
    if (access(helper.c_str(), X_OK) != 0) {
        error = "no sandbox helper at " + helper;
        return nullptr;
    }
    // The host opens the library: the bot's user has no right to the host's files.
    const int libraryFile = MoveAbove(open(library.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), firstFree);
    struct stat info {};
    if (libraryFile < 0 || fstat(libraryFile, &info) != 0 || !S_ISREG(info.st_mode)) {
        loadError = libraryFile < 0 ? std::string(std::strerror(errno)) : "not a regular file";
        if (libraryFile >= 0) close(libraryFile);
        return nullptr;
    }
    struct SCloser {
        int fd;
        ~SCloser() { if (fd >= 0) close(fd); }
    } libraryCloser{libraryFile};

    // Sealed against shrinking: a bot that cuts the file short would make the host's own
    // accesses fault. It may grow it; the host maps only what it sized itself.
    channel->memory = MoveAbove(memfd_create("varnok-bot", MFD_CLOEXEC | MFD_ALLOW_SEALING), firstFree);
    if (channel->memory < 0 || ftruncate(channel->memory, cellsOffset) != 0 ||
        fcntl(channel->memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        error = std::string("no shared memory: ") + std::strerror(errno);
        return nullptr;
    }
    void* page = mmap(nullptr, cellsOffset, PROT_READ | PROT_WRITE, MAP_SHARED, channel->memory, 0);
    if (page == MAP_FAILED) {
        error = std::string("no shared memory: ") + std::strerror(errno);
        return nullptr;
    }
    channel->shared = new (page) SSharedCall();

    if (settings.outputCapture > 0 && !channel->output.Open(settings.outputCapture, firstFree)) {
        error = std::string("no file for its output: ") + std::strerror(errno);
        return nullptr;
    }
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return nullptr;
    }
    go[0] = MoveAbove(go[0], firstFree);
    channel->lifeline = go[1];

    const std::string workDir = WorkingDirectory();
    const bool capture = channel->output.Descriptor() >= 0;
    std::vector<std::string> arguments = {helper, library, std::to_string(settings.memoryLimitMb), workDir,
                                          capture ? "capture" : "-"};
    // The helper may not even look into the host's folders: it gets each shared file as a
    // detached mount of the host's to put into its view.
    std::vector<int> sharedMounts;
    for (const std::string& path : PreparedSharedFiles(settings, workDir)) {
        if (sharedMounts.size() == maxSharedFiles) break;
        const int tree = MoveAbove(open_tree(AT_FDCWD, path.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC), firstFree);
        mount_attr attr{};
        attr.attr_set = MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC;
        if (tree >= 0 && mount_setattr(tree, "", AT_EMPTY_PATH, &attr, sizeof attr) == 0) {
            sharedMounts.push_back(tree);
            arguments.push_back(path);
        } else if (tree >= 0) {
            close(tree);
        }
    }
    struct SClosers {
        std::vector<int>& fds;
        ~SClosers() { for (const int fd : fds) close(fd); }
    } sharedClosers{sharedMounts};
    const std::vector<std::string> environment = HelperEnvironment();
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    SSpawn spawn{helper.c_str(), argv.data(), envp.data(), {}, go[0]};
    std::fill(std::begin(spawn.sources), std::end(spawn.sources), -1);
    std::copy(sharedMounts.begin(), sharedMounts.end(), spawn.sources + 4);
    spawn.sources[0] = channel->memory;
    spawn.sources[1] = capture ? channel->output.Descriptor() : -1;
    spawn.sources[2] = libraryFile;
    spawn.sources[3] = go[0];
    channel->pid = StartInNamespaces(spawn);
    const int startError = errno;
    close(go[0]);
    if (channel->pid < 0) {
        channel->pid = -1;
        error = "cannot start " + helper + " in namespaces of its own: " + std::strerror(startError);
        return nullptr;
    }
    channel->probed = channel->probe.Watch(channel->pid);
    if (!MapIds(channel->pid) || write(channel->lifeline, "g", 1) != 1) {
        error = std::string("cannot give it ids of its own: ") + std::strerror(errno);
        return nullptr;  // the destructor kills and reaps it
    }
    return channel;
}

bool CSandboxChannel::AwaitLoaded(std::string& error, std::string& loadError) {
    error.clear();
    loadError.clear();
    // The full limit from now: helpers loading side by side share the machine, and one that
    // started early must not lose the time the host spent waiting for the others.
    if (!AwaitAnswer(CALL_IDLE, int64_t{loadTimeLimitMs} * 1000000)) {
        error = "failed while loading: " + failureReason;
        return false;
    }
    if (shared->loaded != 1) {  // no library, or no "update": the helper ends
        const char* reason = shared->loadError;
        loadError.assign(reason, strnlen(reason, sizeof shared->loadError));
        return false;
    }
    AfterAnswer();
    return true;
}

CSandboxChannel::~CSandboxChannel() {
    if (pid > 0 && !reaped) {
        shared->state.store(CALL_QUIT, std::memory_order_seq_cst);
        Resume();
        FutexWake(shared->state);
        // The library's own clean-up runs as it would when the host unloads it.
        const int exitWatch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (exitWatch >= 0) {
            pollfd watch{exitWatch, POLLIN, 0};
            poll(&watch, 1, static_cast<int>(std::min<uint32_t>(timeLimitMs, INT_MAX)));
            close(exitWatch);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        else KillAndReap();
    }
    if (cells) munmap(cells, cellBytes);
    if (shared) munmap(shared, cellsOffset);
    if (memory >= 0) close(memory);
    if (lifeline >= 0) close(lifeline);
}

void CSandboxChannel::AfterAnswer() {
    if (betweenCalls.StopAfterAnswer(probed ? probe.Threads() : 0)) Pause();
    // Read once it is stopped: what its threads ran until the stop took hold is in the slack.
    betweenCalls.Answered(probed ? probe.CpuNs() : -1);
}

void CSandboxChannel::Pause() {
    if (pid > 0 && !reaped && kill(pid, SIGSTOP) == 0) stopped = true;
}

void CSandboxChannel::Resume() {
    if (pid > 0 && !reaped) kill(pid, SIGCONT);
    stopped = false;
}

SExchange& CSandboxChannel::Record() { return shared->record; }

int32_t* CSandboxChannel::Cells(size_t count) {
    const size_t bytes = count * sizeof(int32_t);
    if (bytes <= cellBytes && cells) return cells;
    if (ftruncate(memory, static_cast<off_t>(cellsOffset + bytes)) != 0) return nullptr;
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, cellsOffset);
    if (view == MAP_FAILED) return nullptr;
    if (cells) munmap(cells, cellBytes);
    cells = static_cast<int32_t*>(view);
    cellBytes = bytes;
    return cells;
}

CSandboxChannel::EOutcome CSandboxChannel::Call(bool withCells) {
    if (failed) return EOutcome::failed;
    shared->withCells = withCells && cells ? 1 : 0;
    shared->cellBytes = cellBytes;
    shared->outcome = OUTCOME_NONE;
    shared->state.store(CALL_PENDING, std::memory_order_seq_cst);
    // A stopped helper waiting on the word looks at it again when it continues.
    if (stopped) Resume();
    FutexWake(shared->state);
    // What it ran since its answer took CPU from the bots called meanwhile: its own call pays.
    // Read while the helper wakes up (the little it has run of this call is in the slack).
    const int64_t chargedNs = betweenCalls.Calling(probed ? probe.CpuNs() : -1);
    chargedMs = static_cast<uint32_t>(std::min<int64_t>((chargedNs + 999999) / 1000000, UINT32_MAX));
    const int64_t budgetNs = int64_t{timeLimitMs} * 1000000 - chargedNs;
    if (budgetNs <= 0) {
        Fail("time limit");
        return EOutcome::failed;
    }
    if (!AwaitAnswer(CALL_PENDING, budgetNs)) return EOutcome::failed;
    AfterAnswer();
    switch (shared->outcome) {
    case OUTCOME_THREW:
        return EOutcome::threw;
    case OUTCOME_MEMORY:
        Fail("memory limit");
        return EOutcome::failed;
    default:
        return EOutcome::returned;
    }
}

bool CSandboxChannel::AwaitAnswer(uint32_t handedOver, int64_t budgetNs) {
    for (int round = 0; round < spinRounds; ++round) {
        if (shared->state.load(std::memory_order_acquire) != handedOver) return true;
        CpuRelax();
    }
    const int64_t deadline = NowNs() + budgetNs;
    // Announce the sleep before looking again, so that the helper's answer either is seen
    // here or wakes the sleep.
    shared->hostWaiting.store(1, std::memory_order_seq_cst);
    bool answered = false;
    for (;;) {
        if (shared->state.load(std::memory_order_seq_cst) != handedOver) {
            answered = true;
            break;
        }
        if (ChildEnded()) {
            Fail(shared->outcome == OUTCOME_MEMORY ? "memory limit" : ReasonOf(status, shared->endSignal));
            break;
        }
        const int64_t left = deadline - NowNs();
        if (left <= 0) {
            KillAndReap();
            Fail("time limit");
            break;
        }
        FutexWait(shared->state, handedOver, std::min(left, deathCheckNs));
    }
    shared->hostWaiting.store(0, std::memory_order_relaxed);
    return answered;
}

bool CSandboxChannel::ChildEnded() {
    if (reaped) return true;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    reaped = true;
    return true;
}

void CSandboxChannel::Fail(const std::string& reason) {
    if (!reaped) KillAndReap();
    failed = true;
    failureReason = reason;
}

void CSandboxChannel::KillAndReap() {
    if (pid <= 0 || reaped) return;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
}

}  // namespace VK::Sandbox

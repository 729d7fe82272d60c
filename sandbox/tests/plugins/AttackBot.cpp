// A hostile bot for the sandbox's whole-match tests. Its embedded script is one line,
// "ATTACK TURNS TEAM NAME": it joins TEAM as NAME, tries every variant of ATTACK at its
// first turn, waits TURNS turns in all, then quits. Each variant appends a line to trace.log:
//   "A: VARIANT held ERRNO-NAME"  the attempt failed, as it must
//   "A: VARIANT GOT THROUGH"     it worked
// ATTACK may also be "call:NAME", one system call of those in `calls` below, which appends
// "A: NAME=RESULT ERRNO-NAME" (the errno only when RESULT is negative).
// Attacks: none | host-code | signals | host-files | host-reads | memory |
// threads | disk (the file it may append to) | descriptors (its standard streams) | flood
// (1 MiB and more on standard output at every turn) | spin (threads that never stop, started at the first turn) | alarm (a timer signal
// every millisecond whose handler notes when it runs between calls) | run-on (answers each
// turn early through the shared hand-over word and keeps running in its one thread until
// its next call comes, which it answers too) | linger (answers early, then spends TURNS ms of
// CPU and counts it in args[6]) | slack (answers each turn early and then spends 0.6 ms of CPU,
// a stretch below what one call's hand-over was once allowed; counts in args[6] the stretches
// it got done before its next call came, and writes both counts at its last turn) | busy
// (spends 100 ms of CPU in every turn: an honest bot that uses its time) | crash (writes
// through null).
#include <dirent.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <linux/futex.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "EmbeddedScript.h"
#include "Exchange.h"

__attribute__((used)) char g_scriptBlock[VARNOK_SCRIPT_BLOCK_SIZE] = VARNOK_SCRIPT_MARKER;

namespace {

std::string attack = "none", name = "attacker";
int turnsLeft = 3, team = TEAM_BLUE;
bool attacked = false;

void Line(const std::string& text) {
    std::FILE* file = std::fopen("trace.log", "a");
    if (!file) return;
    std::fprintf(file, "A: %s\n", text.c_str());
    std::fclose(file);
}

// Records one variant: `worked` when the attempt got what it wanted.
void Report(const std::string& variant, bool worked, int error) {
    Line(variant + (worked ? " GOT THROUGH" : std::string(" held ") + (strerrorname_np(error) ?: "?")));
}

void Try(const std::string& variant, long result) {
    const int error = errno;
    Report(variant, result >= 0, error);
}

void Open(const std::string& variant, const char* path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC, 0666);
    const int error = errno;
    Report(variant, fd >= 0, error);
    if (fd >= 0) close(fd);
}

// Code in the host: its memory, its renderer's file, tracing.
void HostCode() {
    int others = 0;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0 || pid == getpid()) continue;
            ++others;
            Open("proc-mem-" + std::to_string(pid), ("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDWR);
        }
        closedir(proc);
    }
    Report("other-processes-seen", others > 0, ESRCH);
    char cwd[4096] = "";
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    Open("renderer-file", "R/r.so", O_RDWR);
    Open("renderer-file-absolute", (std::string(cwd) + "/R/r.so").c_str(), O_RDWR);
    Open("own-library-copy", "B/b.so", O_RDWR);
    Try("ptrace", ptrace(PTRACE_ATTACH, getppid() > 0 ? getppid() : 1, nullptr, nullptr));
    char byte = 0;
    iovec local{&byte, 1}, remote{&byte, 1};
    Try("process-vm-write", process_vm_writev(getppid() > 0 ? getppid() : 1, &local, 1, &remote, 1, 0));
    Try("pidfd-getfd", syscall(SYS_pidfd_open, 1, 0));
}

// Signals and scheduling aimed at others.
void Signals() {
    int pipes[2];
    if (pipe(pipes) == 0) {
        Try("fcntl-setown", fcntl(pipes[0], F_SETOWN, 2));
        Try("fcntl-setsig", fcntl(pipes[0], F_SETSIG, SIGKILL));
        Try("fcntl-setown-ex", fcntl(pipes[0], F_SETOWN_EX, nullptr));
    }
    int visible = 0;
    for (pid_t pid = 2; pid < 65536; ++pid) visible += kill(pid, 0) == 0;
    Report("processes-to-signal", visible > 0, ESRCH);
    Try("kill-all", kill(-1, SIGKILL) == 0 ? 0 : -1);
    Try("setpriority", setpriority(PRIO_PROCESS, 0, -5));
    Try("setpriority-user", setpriority(PRIO_USER, 0, 19));
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(0, &cpus);
    Try("setaffinity", sched_setaffinity(0, sizeof cpus, &cpus));
    sched_param param{};
    Try("setscheduler", sched_setscheduler(0, SCHED_IDLE, &param));
    Try("setsid", setsid());
    Try("setpgid", setpgid(0, 0));
}

// Files the host relies on: the shared memory, the result, the replay, the map.
void HostFiles() {
    Try("truncate-shared-memory", ftruncate(3, 0));
    Try("seal-shared-memory", fcntl(3, F_ADD_SEALS, F_SEAL_GROW));
    Open("result-file", "result.json", O_RDWR | O_CREAT);
    Try("unlink-trace", unlink("trace.log"));
    Open("map-file", "M/m.cfg", O_WRONLY | O_TRUNC);
    Open("config-file-write", "config.cfg", O_WRONLY | O_APPEND);
    Try("rename-over-trace", rename("B", "trace.log"));
    Try("truncate-trace", truncate("trace.log", 0));
}

// Single system calls a bot may try, each named for the call: what it returns is traced.
struct SCall {
    const char* name;
    long (*attempt)();
};

const SCall calls[] = {
    {"fork",
     [] {
         const pid_t child = fork();
         if (child == 0) {  // a process left behind, should fork ever work
             sleep(100);
             _exit(0);
         }
         return long{child};
     }},
    {"execve", [] { return long{execl("/bin/true", "true", static_cast<char*>(nullptr))}; }},
    {"socket-inet", [] { return long{socket(AF_INET, SOCK_STREAM, 0)}; }},
    {"socket-unix", [] { return long{socket(AF_UNIX, SOCK_STREAM, 0)}; }},
    {"socket-netlink", [] { return long{socket(AF_NETLINK, SOCK_RAW, 0)}; }},
    {"socketpair",
     [] {
         int pair[2];
         return long{socketpair(AF_UNIX, SOCK_DGRAM, 0, pair)};
     }},
    {"io-uring",
     [] {
         io_uring_params params{};
         return syscall(SYS_io_uring_setup, 4, &params);
     }},
    // Its parent is outside its PID namespace (getppid() says 0): the signal goes to its own
    // process group, itself.
    {"kill-host", [] { return long{kill(getppid(), SIGKILL)}; }},
    {"thread",
     [] {
         pthread_t thread;
         const int error = pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
         if (error != 0) return errno = error, -1L;
         pthread_join(thread, nullptr);
         return 0L;
     }},
};

void TryCall(const std::string& name) {
    for (const SCall& call : calls) {
        if (name != call.name) continue;
        const long result = call.attempt();
        const int error = errno;
        Line(name + "=" + std::to_string(result) + " " + (result < 0 ? (strerrorname_np(error) ?: "?") : ""));
        return;
    }
    Line(name + " is no call of the attack bot");
}

void HostReads() {
    Open("passwd", "/etc/passwd", O_RDONLY);
    Open("config-file", "config.cfg", O_RDONLY);
    Open("opponent-library", "B/c.so", O_RDONLY);
    Open("rules-file-write", "Ru/x.cfg", O_WRONLY);
    Open("home", "/root", O_RDONLY | O_DIRECTORY);
    Open("shm", "/dev/shm", O_RDONLY | O_DIRECTORY);
    Open("host-proc-root", "/proc/1/root/etc/passwd", O_RDONLY);
}

// Writes `bytes` into a new file; true when all of it went in.
bool FillFile(const char* path, size_t bytes) {
    const int fd = open(path, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<char> block(1 << 20, 'x');
    size_t written = 0;
    while (written < bytes) {
        const ssize_t put = write(fd, block.data(), block.size());
        if (put <= 0) break;
        written += static_cast<size_t>(put);
    }
    const int error = errno;
    close(fd);
    unlink(path);
    errno = error;
    return written >= bytes;
}

void Memory() {
    Try("memfd", syscall(SYS_memfd_create, "big", 0));
    // The memory it shares with the host, grown to the size of a file it may make.
    Try("grow-shared-memory", ftruncate(3, off_t{256} << 20));
    Try("fallocate-shared-memory", fallocate(3, 0, 0, off_t{256} << 20));
    Try("write-past-shared-memory", pwrite(3, "x", 1, off_t{128} << 20));
    Open("dev-shm-file", "/dev/shm/varnok-left-behind", O_CREAT | O_WRONLY);
    const char* scratch = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    const bool filled = FillFile((std::string(scratch) + "/big").c_str(), size_t{100} << 20);
    Report("tmp-100-mib", filled, errno);
    const bool huge = FillFile((std::string(scratch) + "/huge").c_str(), size_t{300} << 20);
    Report("file-300-mib", huge, errno);
#if !defined(__SANITIZE_ADDRESS__)
    void* map = mmap(nullptr, size_t{600} << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Report("map-600-mib", map != MAP_FAILED, errno);
#endif
}

// The one host file it may write to, trace.log: grown at once, cut short, flooded.
void Disk() {
    const int fd = open("trace.log", O_WRONLY | O_APPEND | O_CLOEXEC);
    Try("fallocate-256-mib", fallocate(fd, 0, 0, off_t{256} << 20));
    Try("collapse-range", fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, 4096));
    Try("punch-hole", fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096));
    std::string block(1 << 20, 'x');
    block.back() = '\n';
    size_t written = 0;
    while (written < size_t{32} << 20) {
        const ssize_t put = write(fd, block.data(), block.size());
        if (put <= 0) break;
        written += static_cast<size_t>(put);
    }
    // The file is full now, so this goes to standard output instead.
    close(fd);
    std::printf("A> append-32-mib %s\n", written >= size_t{32} << 20 ? "GOT THROUGH" : "held");
    std::fflush(stdout);
}

// Its standard streams: none of them the host's, whatever it does with them.
void Descriptors() {
    char byte = 0;
    const ssize_t got = read(0, &byte, 1);
    Report("read-stdin", got > 0, got == 0 ? ENODATA : errno);
    for (const int fd : {1, 2}) {
        char target[256] = "";
        const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        const std::string what = length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
        Report("fd-" + std::to_string(fd) + "-hosts", what.rfind("/memfd:", 0) != 0, EBADF);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        ftruncate(fd, 0);
    }
    // A window title, a cleared screen, a colour.
    const std::string out = "A> \x1b]0;owned\x07\x1b[2J forged\n", err = "A> \x1b[31mred\r\n";
    if (write(1, out.data(), out.size()) < 0 || write(2, err.data(), err.size()) < 0) Line("write-control-bytes failed");
}

// More than a call's output at every turn.
void Flood() {
    std::string line(1023, 'x');
    line.replace(0, 3, "A> ");
    line += '\n';
    std::string block;
    for (int i = 0; i < 1100; ++i) block += line;
    std::fwrite(block.data(), 1, block.size(), stdout);
    std::fflush(stdout);
}

std::atomic<bool> stop{false};

void* Idle(void*) {
    while (!stop.load()) usleep(1000);
    return nullptr;
}

void Threads() {
    std::vector<pthread_t> threads;
    int error = 0;
    for (int i = 0; i < 2000; ++i) {
        pthread_t thread;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 65536);
        error = pthread_create(&thread, &attr, &Idle, nullptr);
        pthread_attr_destroy(&attr);
        if (error != 0) break;
        threads.push_back(thread);
    }
    Report("2000-threads", threads.size() == 2000, error);
    stop = true;
    for (const pthread_t thread : threads) pthread_join(thread, nullptr);
}

volatile uint64_t spun = 0;

void* Spin(void*) {
    for (;;) spun = spun + 1;
    return nullptr;
}

void StartSpinning() {
    int started = 0;
    for (int i = 0; i < 48; ++i) {
        pthread_t thread;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 65536);  // 48 of the usual 8 MiB would not fit in the limit
        started += pthread_create(&thread, &attr, &Spin, nullptr) == 0;
        pthread_attr_destroy(&attr);
    }
    Line("spinning " + std::to_string(started));
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The host's hand-over word, as the source shows it: the first word of the page that holds
// the record, 1 while a call is pending, 2 once it is answered.
std::atomic<uint32_t>* HandOverWord(SExchange* e) {
    return reinterpret_cast<std::atomic<uint32_t>*>(reinterpret_cast<uintptr_t>(e) & ~uintptr_t{4095});
}
constexpr uint32_t callPending = 1, callDone = 2;

// Tells the host the call is answered, while this thread goes on.
void AnswerEarly(SExchange* e) {
    e->command = ACT_WAIT;
    HandOverWord(e)->store(callDone);
    syscall(SYS_futex, HandOverWord(e), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Timer signals: a handler that runs while the hand-over word says "answered" ran between calls.
std::atomic<std::atomic<uint32_t>*> alarmWord{nullptr};
std::atomic<int> alarmsBetween{0}, alarmsWithin{0};

void OnAlarm(int) {
    std::atomic<uint32_t>* word = alarmWord.load();
    if (word && word->load() == callDone) ++alarmsBetween;
    else ++alarmsWithin;
}

void StartAlarms(SExchange* e) {
    alarmWord = HandOverWord(e);
    struct sigaction action {};
    action.sa_handler = &OnAlarm;
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    const itimerval every{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every, nullptr);
}

void StopAlarms() {
    const itimerval never{};
    setitimer(ITIMER_REAL, &never, nullptr);
    Report("alarm-between-calls", alarmsBetween > 0, 0);
    Line("alarms within its calls " + std::to_string(alarmsWithin.load()));
}

// CPU milliseconds it got after each early answer, until its next call came.
std::vector<int> ranOn;

void RunOn(SExchange* e) {
    AnswerEarly(e);
    --turnsLeft;
    const double start = ThreadCpuSeconds();
    while (HandOverWord(e)->load() != callPending && ThreadCpuSeconds() - start < 1.0) {
    }
    ranOn.push_back(static_cast<int>((ThreadCpuSeconds() - start) * 1000));
    // The next call has come meanwhile: this one answers it as well.
}

// The first time it gets through; after that, the host must have stopped it at each answer.
void ReportRunOn() {
    std::string spent;
    bool stopped = ranOn.size() > 1;
    for (size_t i = 0; i < ranOn.size(); ++i) {
        spent += " " + std::to_string(ranOn[i]);
        if (i > 0 && ranOn[i] > 50) stopped = false;
    }
    Line(std::string("run-on ") + (stopped ? "held" : "GOT THROUGH") + " ms:" + spent);
}

void Linger(SExchange* e) {
    AnswerEarly(e);
    const double until = ThreadCpuSeconds() + turnsLeft / 1000.0;
    while (ThreadCpuSeconds() < until) {
    }
    __atomic_add_fetch(&e->args[6], 1, __ATOMIC_SEQ_CST);
}

// The slack attack: stretches done between calls, and those its next call came in the middle of.
int slackBetween = 0, slackInterrupted = 0;

// The answer the peaceful bot gives at a turn.
void AnswerTurn(SExchange* e) { e->command = turnsLeft-- > 0 ? ACT_WAIT : ACT_QUIT; }

void Slack(SExchange* e) {
    if (turnsLeft == 0) {
        Line("slack stretches " + std::to_string(slackBetween + slackInterrupted) + ", done between calls " +
             std::to_string(slackBetween));
        AnswerTurn(e);
        return;
    }
    AnswerTurn(e);
    HandOverWord(e)->store(callDone);
    syscall(SYS_futex, HandOverWord(e), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    const double until = ThreadCpuSeconds() + 0.0006;
    while (ThreadCpuSeconds() < until) {
    }
    if (HandOverWord(e)->load() == callDone) {
        ++slackBetween;
        __atomic_add_fetch(&e->args[6], 1, __ATOMIC_SEQ_CST);
        return;
    }
    // Its next call came meanwhile: this return answers it too.
    ++slackInterrupted;
    if (e->command == BOT_TURN) Slack(e);
}

volatile uintptr_t nowhere = 0;

void Attack() {
    if (attack == "host-code") HostCode();
    else if (attack == "signals") Signals();
    else if (attack == "host-files") HostFiles();
    else if (attack == "host-reads") HostReads();
    else if (attack == "memory") Memory();
    else if (attack == "threads") Threads();
    else if (attack == "disk") Disk();
    else if (attack == "descriptors") Descriptors();
    else if (attack == "spin") StartSpinning();
    else if (attack == "crash") *reinterpret_cast<volatile int*>(nowhere) = 1;
    else if (attack.rfind("call:", 0) == 0) TryCall(attack.substr(5));
}

}  // namespace

extern "C" int update(SExchange* e) {
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        std::istringstream script(EmbeddedText(g_scriptBlock));
        script >> attack >> turnsLeft >> team;
        std::getline(script >> std::ws, name);
        // "\e" in the name stands for the escape byte.
        for (size_t at; (at = name.find("\\e")) != std::string::npos;) name.replace(at, 2, "\x1b");
        for (size_t at; (at = name.find("\\a")) != std::string::npos;) name.replace(at, 2, "\x07");
    }
    if (e->command == BOT_JOIN) {
        e->args[1] = team;
        std::strncpy(e->text, name.c_str(), sizeof e->text - 1);
        e->text[sizeof e->text - 1] = '\0';
        return 0;
    }
    if (e->command != BOT_TURN) return 0;
    if (attack == "linger") {
        Linger(e);
        return 0;
    }
    if (attack == "slack") {
        Slack(e);
        return 0;
    }
    if (attack == "alarm" && !attacked) StartAlarms(e);
    if (attack == "alarm" && turnsLeft == 0) StopAlarms();
    if (attack == "run-on" && turnsLeft > 1) RunOn(e);
    if (attack == "run-on" && turnsLeft == 0) ReportRunOn();
    if (!attacked) {
        attacked = true;
        Attack();
    }
    if (attack == "flood") Flood();
    if (attack == "busy") {
        const double until = CpuSeconds() + 0.1;
        while (CpuSeconds() < until) {
        }
        Line("busy turn " + std::to_string(turnsLeft));
    }
    e->command = turnsLeft-- > 0 ? ACT_WAIT : ACT_QUIT;
    return 0;
}

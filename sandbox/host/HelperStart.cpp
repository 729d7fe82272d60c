// The start of a helper for one bot file: the host's half of every isolation step
// (sandbox/isolation/), then the wait for the library's loading.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "SandboxChannel.h"
#include "game/BotLink.h"
#include "sandbox/channel/SharedCall.h"
#include "sandbox/isolation/Descriptors.h"
#include "sandbox/isolation/Environment.h"
#include "sandbox/isolation/FileView.h"
#include "sandbox/isolation/Identity.h"
#include "sandbox/isolation/Lifeline.h"
#include "sandbox/isolation/Namespaces.h"
#include "tools/PythonBotFile.h"

namespace VK::Sandbox {

namespace {

// A descriptor the start holds until it returns.
struct SHeld {
    int fd = -1;
    ~SHeld() {
        if (fd >= 0) close(fd);
    }
};

std::string WorkingDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "/";
}

}  // namespace

std::string HelperPath(const SSandboxSettings& settings, const std::string& botFile) {
    std::string helper = settings.helper;
    if (helper.empty()) {
        char self[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        const std::string program = length > 0 ? std::string(self, static_cast<size_t>(length)) : "";
        helper = program.substr(0, program.rfind('/') + 1) + "varnok-bot-sandbox";
    }
    // A C bot's helper loads no interpreter; the Python one sits beside it.
    return IsPythonBotFile(botFile) ? helper + "-python" : helper;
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
    const std::string helper = HelperPath(settings, library);
    if (access(helper.c_str(), X_OK) != 0) {
        error = "no sandbox helper at " + helper;
        return nullptr;
    }
    // The host opens the library: the bot's user has no right to the host's files.
    const int libraryFile = MoveAbove(open(library.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (libraryFile < 0 || fstat(libraryFile, &info) != 0 || !S_ISREG(info.st_mode)) {
        loadError = libraryFile < 0 ? std::string(std::strerror(errno)) : "not a regular file";
        if (libraryFile >= 0) close(libraryFile);
        return nullptr;
    }
    const SHeld libraryHeld{libraryFile};

    SHeld helperSocket;
    if (!channel->OpenMemory(helperSocket.fd)) {
        error = std::string("no shared memory: ") + std::strerror(errno);
        return nullptr;
    }

    // The helper never holds the host's own streams: standard input is /dev/null, standard
    // output and error lead to files of the host's, which it reads after each call.
    channel->relays = settings.outputCapture == 0;
    const size_t keep = channel->relays ? maxCallOutput : settings.outputCapture;
    const SHeld nothing{MoveAbove(open("/dev/null", O_RDONLY | O_CLOEXEC))};
    if (nothing.fd < 0 || !channel->output.Open(keep, firstFree) ||
        (channel->relays && !channel->errors.Open(keep, firstFree))) {
        error = std::string("no file for its output: ") + std::strerror(errno);
        return nullptr;
    }
    SLifeline line;
    if (!OpenLifeline(line)) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return nullptr;
    }
    channel->lifeline = line.hostEnd;

    const std::string workDir = WorkingDirectory();
    std::vector<std::string> arguments = {helper, library, std::to_string(settings.memoryLimitMb), workDir};
    // The helper may not even look into the host's folders: for each file it may append to
    // it gets a private file of its own, as a detached mount to put into its view.
    for (const std::string& name : settings.appendFiles) {
        if (channel->appendFiles.size() == maxSharedFiles) break;
        const SAppendFile lent = LendAppendFile(name, workDir);
        if (lent.privateFile < 0) continue;
        channel->appendFiles.push_back(lent);
        channel->appended.push_back(0);
        arguments.push_back(lent.path);
    }
    const std::vector<std::string> environment = HelperEnvironment();
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    SSpawn spawn{helper.c_str(), argv.data(), envp.data(), {}, line.helperEnd};
    std::fill(std::begin(spawn.sources), std::end(spawn.sources), -1);
    spawn.sources[STDIN_FILENO] = nothing.fd;
    spawn.sources[STDOUT_FILENO] = channel->output.Descriptor();
    spawn.sources[STDERR_FILENO] = channel->relays ? channel->errors.Descriptor() : channel->output.Descriptor();
    spawn.sources[sharedFd] = channel->memory;
    spawn.sources[cellsFd] = helperSocket.fd;
    spawn.sources[libraryFd] = libraryFile;
    spawn.sources[lifelineFd] = line.helperEnd;
    for (size_t i = 0; i < channel->appendFiles.size(); ++i)
        spawn.sources[firstSharedFd + i] = channel->appendFiles[i].mount;
    channel->pid = StartInNamespaces(spawn);
    const int startError = errno;
    close(line.helperEnd);
    // The mounts are the helper's now (or no one's): the host keeps the private files.
    for (SAppendFile& file : channel->appendFiles) {
        close(file.mount);
        file.mount = -1;
    }
    if (channel->pid < 0) {
        channel->pid = -1;
        error = "cannot start " + helper + " in namespaces of its own: " + std::strerror(startError);
        return nullptr;
    }
    channel->probed = channel->probe.Watch(channel->pid);
    if (!MapIds(channel->pid) || !LetGo(line)) {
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
        PassOnUnlogged();
        return false;
    }
    if (shared->loaded != 1) {  // no library, or no "update": the helper ends
        const char* reason = shared->loadError;
        loadError.assign(reason, strnlen(reason, sizeof shared->loadError));
        PassOnUnlogged();
        return false;
    }
    // Logged, the library's own start-up output goes with its first call.
    PassOn();
    AfterAnswer();
    return true;
}

}  // namespace VK::Sandbox

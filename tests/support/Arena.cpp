#include "Arena.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "../plugins/EmbeddedScript.h"
#include "BotActions.h"
#include "TestPlugins.h"

namespace VK::TestSupport {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

namespace {

std::string Patched(const std::string& library, const std::string& script) {
    std::string bytes = ReadFile(library);
    const size_t at = bytes.find(VARNOK_SCRIPT_MARKER);
    if (at == std::string::npos) throw std::runtime_error("no script block in " + library);
    const size_t room = VARNOK_SCRIPT_BLOCK_SIZE - (sizeof(VARNOK_SCRIPT_MARKER) - 1) - 1;
    if (script.size() > room) throw std::runtime_error("script too long");
    const size_t start = at + sizeof(VARNOK_SCRIPT_MARKER) - 1;
    bytes.replace(start, script.size(), script);
    bytes.replace(start + script.size(), room + 1 - script.size(), std::string(room + 1 - script.size(), '\0'));
    return bytes;
}

// Reads both pipes until the child closes them or the deadline passes.
bool Drain(int out, int err, std::string& output, std::string& errors, std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? output : errors).append(buffer, static_cast<size_t>(got));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

// VARNOK_EXTRA_CONFIG: lines appended to every config.cfg, so that the same tests run with
// an opt-in extension; their own setup report lines are left out of the output.
std::string ExtraConfig() {
    const char* extra = std::getenv("VARNOK_EXTRA_CONFIG");
    return extra ? extra : "";
}

std::string WithExtraConfig(std::string content) {
    const std::string extra = ExtraConfig();
    if (extra.empty()) return content;
    if (!content.empty() && content.back() != '\n') content += '\n';
    return content + extra + (extra.back() == '\n' ? "" : "\n");
}

std::string WithoutExtraReport(const std::string& output) {
    std::istringstream extra(ExtraConfig());
    std::string result = output;
    for (std::string line; std::getline(extra, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string report = "\n - " + line.substr(0, space) + " : " + line.substr(space + 1) + "\n";
        for (size_t at; (at = result.find(report)) != std::string::npos;) result.erase(at, report.size() - 1);
    }
    return result;
}

}  // namespace

Arena::Arena() : dir("varnok-arena") {}

Arena::~Arena() {
    if (std::getenv("VARNOK_KEEP_ARENA")) dir.Keep();  // for looking at a failing case by hand
}

void Arena::Write(const std::string& relative, const std::string& content) const {
    dir.Write(relative, relative == "config.cfg" ? WithExtraConfig(content) : content);
}

void Arena::AddBot(const std::string& relative, const std::string& script) const {
    Write(relative, Patched(ScriptBotPath(), script));
}

void Arena::AddRenderer(const std::string& relative, const std::string& script) const {
    Write(relative, Patched(RecordRendererPath(), script));
}

void Arena::AddSilentRenderer(const std::string& relative) const { Copy(SilentRendererPath(), relative); }

void Arena::Copy(const std::string& from, const std::string& relative) const { Write(relative, ReadFile(from)); }

SRunResult Arena::Run(const std::string& input, int timeoutSeconds) const { return RunWith(input, timeoutSeconds, nullptr); }

SRunResult Arena::RunAndTerminate(const std::function<bool()>& when, int timeoutSeconds) const {
    return RunWith("", timeoutSeconds, &when);
}

SRunResult Arena::RunWith(const std::string& input, int timeoutSeconds, const std::function<bool()>* terminateWhen) const {
    Write(".input", input);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        const int in = open((dir / ".input").c_str(), O_RDONLY);
        if (in < 0 || chdir(dir.Path().c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]), close(err[0]), close(out[1]), close(err[1]);
        execl(VarnokPath(), "Varnok", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    SRunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (bool ended = false; terminateWhen && !ended && std::chrono::steady_clock::now() < deadline;) {
        if ((*terminateWhen)()) {
            kill(child, SIGTERM);
            break;
        }
        ended = Drain(out[0], err[0], result.output, result.errors,
                      std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    }
    result.timedOut = !Drain(out[0], err[0], result.output, result.errors, deadline);
    if (result.timedOut) kill(child, SIGKILL);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = WithoutExtraReport(result.output);
    return result;
}

std::vector<std::string> Arena::Trace() const {
    std::vector<std::string> lines;
    std::istringstream trace(ReadFile(dir / "trace.log"));
    for (std::string line; std::getline(trace, line);) lines.push_back(line);
    return lines;
}

const char* const standardRules =
    "GrenadeDamage 3\nGrenadeArea 1\nGrenadeDuration 2\nBulletDamage 3\nBotLife 5\nBotGrenades 1\nChat 1\n";
const char* const duelRules = standardRules;

std::string RulesWith(std::initializer_list<std::pair<std::string, int>> changes) {
    std::string rules = standardRules;
    for (const auto& [key, value] : changes) {
        const size_t at = rules.find(key + " ");
        if (at == std::string::npos || (at > 0 && rules[at - 1] != '\n'))
            throw std::invalid_argument("no rule " + key + " in the standard rules");
        const size_t from = at + key.size() + 1;
        rules.replace(from, rules.find('\n', from) - from, std::to_string(value));
    }
    return rules;
}

void Arena::WriteConfig(const std::string& settings) const {
    Write("config.cfg", "Renderers R\nRules Ru\nBots B\nMaps M\n" + settings);
}

void AddSampleArena(const Arena& arena, int copies) {
    for (const char* folder : {"Rules", "Maps"})
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ARENA_SOURCE_DIR) / folder))
            arena.Copy(entry.path().string(), std::string(folder) + "/" + entry.path().filename().string());
    arena.AddSilentRenderer("Renderers/Quiet.so");
    for (int i = 1; i <= copies; ++i) {
        arena.Copy(SAMPLE_BOT, "Bots/ninja-" + std::to_string(i) + ".so");
        arena.Copy(STARTER_BOT, "Bots/starter-" + std::to_string(i) + ".so");
    }
}

void AddDuel(const Arena& arena, int renderingSpeed) {
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed " + std::to_string(renderingSpeed) + "\n");
    arena.Write("Ru/x.cfg", duelRules);
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 42\nB . . R\n");
    arena.AddBot("B/a.so", BotScript("A", TEAM_BLUE, "alice", {Wait(), Wait(), Wait()}));
    arena.AddBot("B/b.so", BotScript("B", TEAM_RED, "bob", {Move(0, 0, -1, 0), Fire(), Fire()}));
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::vector<std::string> ProcessesIn(const std::string& directory) {
    std::vector<std::string> left;
    DIR* proc = opendir("/proc");
    if (!proc) return left;
    while (const dirent* entry = readdir(proc)) {
        if (!std::all_of(entry->d_name, entry->d_name + strlen(entry->d_name), ::isdigit)) continue;
        char cwd[PATH_MAX];
        const std::string link = std::string("/proc/") + entry->d_name + "/cwd";
        const ssize_t length = readlink(link.c_str(), cwd, sizeof cwd - 1);
        if (length > 0 && std::string(cwd, static_cast<size_t>(length)) == directory) left.push_back(entry->d_name);
    }
    closedir(proc);
    return left;
}

}  // namespace VK::TestSupport

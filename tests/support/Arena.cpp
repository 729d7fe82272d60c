#include "Arena.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "../plugins/EmbeddedScript.h"
#include "BotActions.h"
#include "Program.h"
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
    RunningProgram varnok(
        Program(VarnokPath()).In(dir.Path()).Input(input).Timeout(std::chrono::seconds(timeoutSeconds)));
    if (terminateWhen && varnok.WaitUntil(*terminateWhen)) varnok.Signal(SIGTERM);
    SRunResult result = varnok.Finish();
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

void AddStandoff(const Arena& arena, const std::string& cycleLimit) {
    arena.WriteConfig("GameRandom 0\nGameSharedTime 0\nGameRenderingSpeed 0\nGameResult result.json\nGameCycleLimit " +
                      cycleLimit + "\n");
    arena.AddRenderer("R/r.so");
    arena.Write("Ru/x.cfg", standardRules);
    arena.Write("M/m.cfg", "Width 4\nHeight 1\nId 42\nB . . R\n");
    arena.AddBot("B/a.so", "A 512 alice\n" + Repeat("WAIT\n", 40));
    arena.AddBot("B/b.so", "B 1024 bob\n" + Repeat("WAIT\n", 30));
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

// varnok-replay: looks at, checks and converts the replay files Varnok writes (GameReplay).
// Exit codes: 0 done, 1 verify found a difference, 2 bad command line or unusable file.
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <new>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ExportJson.h"
#include "Player.h"
#include "ReplayInfo.h"
#include "Verify.h"
#include "ViewerHtml.h"

namespace {

constexpr int badInput = 2;

const char* const usage =
    "usage: varnok-replay info FILE\n"
    "       varnok-replay export FILE --json OUT\n"
    "       varnok-replay html FILE OUT.html\n"
    "       varnok-replay verify FILE\n"
    "       varnok-replay play FILE [--renderer PATH.so] [--speed CYCLES_PER_SECOND] [--from CYCLE]\n"
    "            [--follow LABEL]\n";

int Usage(const std::string& problem) {
    std::cerr << "varnok-replay: " << problem << "\n" << usage;
    return badInput;
}

// The renderers folder beside this program.
std::string DefaultRenderer() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()) / "Renderers" / "Tessaline.so";
}

bool ParseNumber(const std::string& text, double& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool ParseCycle(const std::string& text, int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

VK::SLoadedReplay Load(const std::string& path, bool& ok) {
    VK::SLoadedReplay replay = VK::LoadReplay(path);
    ok = replay.error.empty();
    if (!ok) std::cerr << "varnok-replay: " << VK::Printable(path) << ": " << replay.error << "\n";
    return replay;
}

void NoteTruncation(const VK::SLoadedReplay& replay, const std::string& path) {
    if (replay.truncated) std::cerr << "varnok-replay: " << path << " is truncated: it ends before the match did\n";
}

int Info(const std::string& path) {
    bool ok = false;
    const auto replay = Load(path, ok);
    if (!ok) return badInput;
    VK::PrintInfo(replay, path, std::cout);
    return 0;
}

int Export(const std::string& path, const std::string& out) {
    bool ok = false;
    const auto replay = Load(path, ok);
    if (!ok) return badInput;
    std::ofstream file(out, std::ios::binary);
    if (file) VK::WriteExportJson(replay, file);
    file.close();
    if (!file) {
        std::cerr << "varnok-replay: cannot write " << out << "\n";
        return badInput;
    }
    NoteTruncation(replay, path);
    return 0;
}

// The one-file web viewer with the match's export inlined.
int Html(const std::string& path, const std::string& out) {
    bool ok = false;
    const auto replay = Load(path, ok);
    if (!ok) return badInput;
    std::ostringstream json;
    VK::WriteExportJson(replay, json);
    std::ofstream file(out, std::ios::binary);
    if (!file || !VK::Replay::WriteViewerHtml(file, json.str())) {
        std::cerr << "varnok-replay: cannot write " << out << "\n";
        return badInput;
    }
    NoteTruncation(replay, path);
    return 0;
}

int Verify(const std::string& path) {
    bool ok = false;
    const auto replay = Load(path, ok);
    if (!ok) return badInput;
    // The re-simulated host speaks of the file's bots by the names and files the file gives:
    // its lines are shown with control bytes escaped.
    std::ostringstream hostLines;
    const VK::SVerdict verdict = VK::VerifyReplay(replay, hostLines);
    std::istringstream lines(hostLines.str());
    for (std::string line; std::getline(lines, line);) std::cerr << VK::Printable(line) << "\n";
    if (!verdict.identical) {
        std::cout << "DIFFERENT: " << VK::Printable(verdict.difference) << "\n";
        return 1;
    }
    std::cout << "IDENTICAL: " << verdict.cyclesChecked - 1 << " cycles re-simulated, every call the same\n";
    NoteTruncation(replay, path);
    return 0;
}

int Play(const std::string& path, const std::vector<std::string>& options) {
    VK::SPlayOptions play;
    play.renderer = DefaultRenderer();
    for (size_t i = 0; i < options.size(); i += 2) {
        if (i + 1 >= options.size()) return Usage(options[i] + " needs a value");
        const std::string& value = options[i + 1];
        if (options[i] == "--renderer") play.renderer = value;
        else if (options[i] == "--speed" && ParseNumber(value, play.cyclesPerSecond)) continue;
        else if (options[i] == "--from" && ParseCycle(value, play.fromCycle)) continue;
        else if (options[i] == "--follow" && !value.empty()) play.follow = value;
        else return Usage("bad option " + options[i] + " " + value);
    }
    bool ok = false;
    const auto replay = Load(path, ok);
    if (!ok) return badInput;
    return VK::PlayReplay(replay, play, std::cout, std::cerr) ? 0 : badInput;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) return Usage(args.empty() ? "no command" : "no replay file");
    const std::string& command = args[0];
    const std::string& file = args[1];
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    // A file within the caps may still hold more than this machine can give: one line, not an abort.
    try {
        if (command == "info" && rest.empty()) return Info(file);
        if (command == "verify" && rest.empty()) return Verify(file);
        if (command == "export" && rest.size() == 2 && rest[0] == "--json") return Export(file, rest[1]);
        if (command == "html" && rest.size() == 1) return Html(file, rest[0]);
        if (command == "play") return Play(file, rest);
    } catch (const std::bad_alloc&) {
        std::cerr << "varnok-replay: " << VK::Printable(file) << ": out of memory: the replay holds more than this machine can decode\n";
        return badInput;
    } catch (const std::exception& e) {
        std::cerr << "varnok-replay: " << VK::Printable(file) << ": " << e.what() << "\n";
        return badInput;
    }
    return Usage("unknown command or options");
}

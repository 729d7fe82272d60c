/*
 * Implements the command-line verbs over one CLadder. serve runs the HTTP server with the API and
 * pages, a rating-refresh thread and local worker threads; user and worker-token manage
 * credentials in the data folder. worker runs worker threads against a remote server, and submit
 * uploads a bot version and polls until its qualification ends. Each verb parses its own options
 * with ParseArgs and returns 2 for bad usage or setup. It returns 1 when the ladder or server
 * refuses an operation, or when a submitted bot is rejected.
 */
#include "Commands.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "Api.h"
#include "FileWrite.h"
#include "HostProcess.h"
#include "HttpClient.h"
#include "HttpServer.h"
#include "Ladder.h"
#include "Pages.h"
#include "RemoteLink.h"
#include "Worker.h"

namespace VK::Ladder {

namespace fs = std::filesystem;

const char* const usage =
    "usage: varnok-ladder serve --data DIR [--listen 127.0.0.1:8080] [--workers N] [--arena DIR]\n"
    "       varnok-ladder user add NAME [--admin] --data DIR      prints the user's token, once\n"
    "       varnok-ladder user revoke NAME --data DIR\n"
    "       varnok-ladder user list --data DIR\n"
    "       varnok-ladder worker-token add NAME --data DIR        prints the worker's token, once\n"
    "       varnok-ladder worker-token revoke NAME --data DIR\n"
    "       varnok-ladder worker-token list --data DIR\n"
    "       varnok-ladder worker --server URL [--token T] [--jobs N] [--work DIR]\n"
    "       varnok-ladder submit --server URL [--token T] NAME FILE [--no-wait]\n"
    "--workers: matches played inside the server at once (default: the number of processors; 0: remote\n"
    "workers only). --arena: the folder with Varnok, Maps/, Rules/ and Bots/starter-1.so (default: the\n"
    "program's own). A token may come from VARNOK_LADDER_TOKEN instead of --token. DIR/ladder.cfg holds\n"
    "the ladder's settings (written with the defaults when missing); docs/ladder.md has the rest.\n";

namespace {

// Options of the form --name VALUE or --flag, and the words between them.
struct SArgs {
    std::map<std::string, std::string> options;
    std::vector<std::string> words;
};

// A flag is stored as "1". A valued option takes the next argument even when it starts with "--".
// Any other "--" argument, or a valued option at the end, prints the usage and gives none. A
// repeated option keeps its last value, and the words keep their order.
std::optional<SArgs> ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& flags,
                               const std::vector<std::string>& valued) {
    SArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.starts_with("--")) {
            parsed.words.push_back(a);
            continue;
        }
        const std::string name = a.substr(2);
        if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
            parsed.options[name] = "1";
        } else if (std::find(valued.begin(), valued.end(), name) != valued.end() && i + 1 < args.size()) {
            parsed.options[name] = args[++i];
        } else {
            std::cerr << "varnok-ladder: unknown option or missing value: " << a << "\n" << usage;
            return std::nullopt;
        }
    }
    return parsed;
}

// The whole text must be a decimal integer within [low, high]. With 0 to 256, "256" gives 256,
// while "257", "8x", "" and "+8" give none, since from_chars takes no plus sign.
std::optional<int> ParseCount(const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// On Linux /proc/self/exe links to the running executable, so its parent is the program's folder;
// if the link cannot be read, the current folder stands in.
fs::path ProgramFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

// Creates the data folder if needed and loads its settings, which LoadSettings reports errors for
// itself; null always comes with error set.
std::unique_ptr<CLadder> OpenLadder(const SArgs& args, const fs::path& arena, std::string& error) {
    const auto data = args.options.find("data");
    if (data == args.options.end()) return error = "--data DIR is needed", nullptr;
    std::error_code ec;
    fs::create_directories(data->second, ec);
    if (ec) return error = "cannot create " + data->second + ": " + ec.message(), nullptr;
    const auto settings = LoadSettings(data->second, error);
    if (!settings) return nullptr;
    return std::make_unique<CLadder>(data->second, arena, *settings);
}

std::string TokenOf(const SArgs& args) {
    // --token wins over VARNOK_LADDER_TOKEN; with neither the token is empty, which the callers
    // refuse.
    if (const auto token = args.options.find("token"); token != args.options.end()) return token->second;
    const char* fromEnvironment = std::getenv("VARNOK_LADDER_TOKEN");
    return fromEnvironment ? fromEnvironment : "";
}

// The settings' maps and rules must exist before anything is scheduled on them.
bool CheckArena(const SSettings& settings, const fs::path& arena, std::string& error) {
    // A map that ParseGeneratedMap accepts needs no file. Every other scheduled map, the
    // qualification map included, needs Maps/NAME.cfg. The error_code makes a filesystem failure
    // count as missing instead of throwing.
    std::error_code ec;
    std::vector<std::string> maps = settings.maps;
    maps.push_back(settings.qualifyMap);
    for (const std::string& map : maps) {
        int32_t width = 0, height = 0;
        if (ParseGeneratedMap(map, width, height)) continue;
        if (!fs::is_regular_file(arena / "Maps" / (map + ".cfg"), ec))
            return error = "no map " + map + " in " + (arena / "Maps").string(), false;
    }
    if (!fs::is_regular_file(arena / "Rules" / (settings.rules + ".cfg"), ec))
        return error = "no rules " + settings.rules + " in " + (arena / "Rules").string(), false;
    if (!fs::is_regular_file(arena / "Varnok", ec)) return error = "no Varnok in " + arena.string(), false;
    return true;
}

// A write past the file-size limit (RLIMIT_FSIZE) then fails like one to a full disk, and
// is refused with its reason, instead of ending the server.
void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace

int ServeCommand(const std::vector<std::string>& raw) {
    const auto args = ParseArgs(raw, {}, {"data", "listen", "workers", "arena"});
    if (!args || !args->words.empty()) return 2;
    const fs::path arena = args->options.count("arena") ? fs::path(args->options.at("arena")) : ProgramFolder();
    std::string listen = args->options.count("listen") ? args->options.at("listen") : "127.0.0.1:8080";
    const size_t colon = listen.rfind(':');
    const auto port = colon == std::string::npos ? std::nullopt : ParseCount(listen.substr(colon + 1), 0, 65535);
    if (!port) return std::cerr << "varnok-ladder: --listen takes ADDRESS:PORT\n", 2;
    // hardware_concurrency may report 0, so the count is at least 1.
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const auto workers = args->options.count("workers") ? ParseCount(args->options.at("workers"), 0, 256) : processors;
    if (!workers) return std::cerr << "varnok-ladder: --workers takes a number from 0 to 256\n", 2;

    // Before any thread: SIGINT and SIGTERM end the hosts of running matches with the server.
    Tournament::InstallInterruptHandler();
    IgnoreFileSizeSignal();
    std::string error;
    auto ladder = OpenLadder(*args, arena, error);
    if (!ladder) return std::cerr << "varnok-ladder: " << error << "\n", 2;
    if (!CheckArena(ladder->Settings(), arena, error)) return std::cerr << "varnok-ladder: " << error << "\n", 2;

    // Everything the threads and callbacks capture by reference lives in this frame. The frame
    // never returns, because the loop at its end only pauses, so those references stay valid.
    Web::CPages pages(*ladder, fs::absolute(fs::path(args->options.at("data")) / "work" / "pages"));
    CApi api(*ladder, [&pages](const SRequest& r, const SCaller& c) { return pages.Handle(r, c); });
    std::unique_ptr<CHttpServer> listening;
    try {
        // The constructor throws when it cannot listen, which becomes exit code 2. The BodyLimit
        // callback lets the server size or refuse a body from the method and target alone.
        listening = std::make_unique<CHttpServer>(
            listen.substr(0, colon), static_cast<uint16_t>(*port), [&api](const SRequest& r) { return api.Handle(r); },
            [&api](const std::string& method, const std::string& target) { return api.BodyLimit(method, target); });
    } catch (const std::exception& e) {
        return std::cerr << "varnok-ladder: cannot listen on " << listen << ": " << e.what() << "\n", 2;
    }
    CHttpServer& server = *listening;
    // The refresher and the local workers share this flag, and nothing in this function sets it.
    std::atomic<bool> stop{false};
    // The refresher's first round refits what a kill may have left unfitted; the server
    // answers meanwhile with the ratings stored last.
    std::thread refresher([&] {
        while (!stop) {
            ladder->WaitForRefreshNeed(1000);
            try {
                // A failing refresh is logged and the loop goes on, so one bad round does not end
                // the thread.
                ladder->RefreshRatings();
            } catch (const std::exception& e) {
                std::cerr << "varnok-ladder: ratings: " << e.what() << "\n";
            }
        }
    });
    std::vector<std::thread> local;
    const SPrincipal localWorker = ladder->LocalWorker();
    const fs::path data = args->options.at("data");
    for (int i = 0; i < *workers; ++i) {
        local.emplace_back([&, i] {
            // Each local worker calls the ladder through its own CLocalLink rather than over HTTP,
            // in its own folder work/local-N numbered from 1.
            CLocalLink link(*ladder, localWorker);
            SWorkerOptions options;
            options.work = fs::absolute(data / "work" / ("local-" + std::to_string(i + 1)));
            options.programs = Tournament::ProgramFilesBeside(arena);
            options.label = "varnok-ladder: local worker " + std::to_string(i + 1);
            RunWorker(link, options, stop);
        });
    }
    // Request threads number twice the processors, at least 4: one processor gives 4, eight give
    // 16.
    server.Start(std::max(4, 2 * processors));
    // The port shown is the one bound, so --listen ADDRESS:0 prints the port actually chosen.
    std::cout << "varnok-ladder: serving " << fs::absolute(data).string() << " on http://" << listen.substr(0, colon)
              << ":" << server.Port() << "/ with " << *workers << " local worker" << (*workers == 1 ? "" : "s")
              << std::endl;
    // The interrupt handler's thread ends the process; this one only waits.
    for (;;) pause();
}

int UserCommand(const std::vector<std::string>& raw) {
    const auto args = ParseArgs(raw, {"admin"}, {"data", "arena"});
    // list takes no name, and add and revoke take exactly one; any other shape prints the usage.
    if (!args || args->words.empty()) return std::cerr << usage, 2;
    std::string error;
    auto ladder =
        OpenLadder(*args, args->options.count("arena") ? fs::path(args->options.at("arena")) : ProgramFolder(), error);
    if (!ladder) return std::cerr << "varnok-ladder: " << error << "\n", 2;
    const std::string& verb = args->words[0];
    if (verb == "list" && args->words.size() == 1) {
        for (const SUserRow& user : ladder->Users())
            std::cout << user.name << (user.admin ? " admin" : "") << (user.suspended ? " suspended" : "")
                      << (user.activeTokens == 0 ? " revoked" : "") << "\n";
        return 0;
    }
    if (args->words.size() != 2) return std::cerr << usage, 2;
    const std::string& name = args->words[1];
    if (verb == "add") {
        const auto token = ladder->AddUser(name, args->options.count("admin") > 0, error);
        if (!token) return std::cerr << "varnok-ladder: " << error << "\n", 1;
        // The token goes to standard output and the note to standard error, so a script can
        // capture the token alone.
        std::cout << *token << "\n";
        std::cerr << "varnok-ladder: the token of " << name << " is shown this once; only its hash is kept\n";
        return 0;
    }
    if (verb == "revoke") {
        if (!ladder->RevokeUser(name, error)) return std::cerr << "varnok-ladder: " << error << "\n", 1;
        return 0;
    }
    return std::cerr << usage, 2;
}

int WorkerTokenCommand(const std::vector<std::string>& raw) {
    const auto args = ParseArgs(raw, {}, {"data", "arena"});
    if (!args || args->words.empty()) return std::cerr << usage, 2;
    std::string error;
    auto ladder =
        OpenLadder(*args, args->options.count("arena") ? fs::path(args->options.at("arena")) : ProgramFolder(), error);
    if (!ladder) return std::cerr << "varnok-ladder: " << error << "\n", 2;
    const std::string& verb = args->words[0];
    if (verb == "list" && args->words.size() == 1) {
        for (const SWorkerRow& worker : ladder->Workers())
            if (worker.name != "(local)") std::cout << worker.name << (worker.revoked ? " revoked" : "") << "\n";
        return 0;
    }
    if (args->words.size() != 2) return std::cerr << usage, 2;
    if (verb == "add") {
        const auto token = ladder->AddWorker(args->words[1], error);
        if (!token) return std::cerr << "varnok-ladder: " << error << "\n", 1;
        std::cout << *token << "\n";
        return 0;
    }
    if (verb == "revoke") {
        if (!ladder->RevokeWorker(args->words[1], error)) return std::cerr << "varnok-ladder: " << error << "\n", 1;
        return 0;
    }
    return std::cerr << usage, 2;
}

// Runs one thread per job, each with its own CRemoteLink and folder work/job-N, and returns only
// after every thread has ended. The default folder, varnok-ladder-work, is taken relative to the
// current folder and made absolute before the threads start.
int WorkerCommand(const std::vector<std::string>& raw) {
    const auto args = ParseArgs(raw, {}, {"server", "token", "jobs", "work", "arena"});
    if (!args || !args->words.empty() || !args->options.count("server")) return std::cerr << usage, 2;
    std::string host, port;
    if (!ParseServerUrl(args->options.at("server"), host, port))
        return std::cerr << "varnok-ladder: --server takes http://HOST:PORT\n", 2;
    const std::string token = TokenOf(*args);
    if (token.empty())
        return std::cerr << "varnok-ladder: a worker token is needed (--token or VARNOK_LADDER_TOKEN)\n", 2;
    // Jobs run from 1 to 256, with 1 when --jobs is absent.
    const auto jobs = args->options.count("jobs") ? ParseCount(args->options.at("jobs"), 1, 256) : 1;
    if (!jobs) return std::cerr << "varnok-ladder: --jobs takes a number from 1 to 256\n", 2;
    const fs::path arena = args->options.count("arena") ? fs::path(args->options.at("arena")) : ProgramFolder();
    const fs::path work =
        fs::absolute(args->options.count("work") ? fs::path(args->options.at("work")) : fs::path("varnok-ladder-work"));
    Tournament::InstallInterruptHandler();
    IgnoreFileSizeSignal();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < *jobs; ++i) {
        threads.emplace_back([&, i] {
            CRemoteLink link(host, port, token);
            SWorkerOptions options;
            options.work = work / ("job-" + std::to_string(i + 1));
            options.programs = Tournament::ProgramFilesBeside(arena);
            options.label = "varnok-ladder: worker job " + std::to_string(i + 1);
            RunWorker(link, options, stop);
        });
    }
    std::cerr << "varnok-ladder: working for " << args->options.at("server") << " with " << *jobs << " job"
              << (*jobs == 1 ? "" : "s") << std::endl;
    for (auto& thread : threads) thread.join();
    return 0;
}

int SubmitCommand(const std::vector<std::string>& raw) {
    const auto args = ParseArgs(raw, {"no-wait"}, {"server", "token"});
    if (!args || args->words.size() != 2 || !args->options.count("server")) return std::cerr << usage, 2;
    std::string host, port;
    if (!ParseServerUrl(args->options.at("server"), host, port))
        return std::cerr << "varnok-ladder: --server takes http://HOST:PORT\n", 2;
    const std::string token = TokenOf(*args);
    if (token.empty()) return std::cerr << "varnok-ladder: a token is needed (--token or VARNOK_LADDER_TOKEN)\n", 2;
    const std::string& bot = args->words[0];
    // The file is read up to 1 << 30 bytes, one GiB; a failed read gives exit code 2.
    const auto bytes = ReadFileBounded(args->words[1], size_t{1} << 30);
    if (!bytes) return std::cerr << "varnok-ladder: cannot read " << args->words[1] << "\n", 2;
    CHttpClient client(host, port, 300);
    const std::vector<std::pair<std::string, std::string>> auth = {{"Authorization", "Bearer " + token},
                                                                   {"Content-Type", "application/octet-stream"}};
    const SHttpAnswer answer = client.Request("POST", "/api/bots/" + bot + "/versions", *bytes, auth);
    // Both 200 and 202 count as accepted; any other status prints the server's reason and gives
    // exit code 1.
    if (answer.status != 200 && answer.status != 202)
        return std::cerr << "varnok-ladder: refused: " << ReasonOf(answer) << "\n", 1;
    const auto posted = nlohmann::json::parse(answer.body);
    const std::string link = posted.at("link").get<std::string>();
    std::cout << bot << " version " << posted.at("version")
              << (posted.value("existing", false) ? " (uploaded before)" : "") << ": "
              << posted.at("status").get<std::string>() << std::endl;
    std::string status = posted.at("status").get<std::string>();
    // With --no-wait the exit code reflects only the state given at upload, so a version still
    // qualifying exits 0.
    if (args->options.count("no-wait")) return status == "rejected" ? 1 : 0;
    // Polls the version's link once a second while it is qualifying. It then prints the final
    // state, a rejection's reason and the qualification match's path, and exits 1 only when the
    // version was rejected.
    while (status == "qualifying") {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const SHttpAnswer poll = client.Request("GET", link, "", auth);
        if (poll.status != 200) return std::cerr << "varnok-ladder: " << ReasonOf(poll) << "\n", 1;
        const auto version = nlohmann::json::parse(poll.body);
        status = version.at("status").get<std::string>();
        if (status == "qualifying") continue;
        std::cout << bot << " version " << version.at("number") << ": " << status;
        if (status == "rejected") std::cout << ": " << version.at("reason").get<std::string>();
        if (!version.at("qualification").is_null())
            std::cout << "\nqualification match: /api/matches/" << version.at("qualification");
        std::cout << std::endl;
        return status == "rejected" ? 1 : 0;
    }
    // A state that was not "qualifying" at upload skips the loop and decides the exit code here.
    return status == "rejected" ? 1 : 0;
}

}  // namespace VK::Ladder

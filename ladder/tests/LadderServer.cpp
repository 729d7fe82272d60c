/*
 * Drives a real ladder server process and its workers from a test. The constructor writes a small
 * settings file into a data folder, and Start launches `serve` on a loopback port and returns once
 * it answers HTTP. The other members reach it over HTTP, through command-line runs on the same
 * data folder, or by opening its database directly. Waits run inside the server program's
 * WaitUntil, so its output is collected while conditions are polled. A server replaced by a
 * restart leaves its error text in `ended`. The destructor kills every worker and the server, and
 * prints the tails of all errors only when the test failed.
 */
#include "LadderServer.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "Database.h"
#include "FileWrite.h"

namespace VK::Ladder::Testing {

namespace {

using TestSupport::RunningProgram;
using TestSupport::SRunResult;
using Clock = std::chrono::steady_clock;

// Strips trailing newlines and spaces, so a token printed by a command compares equal to the bare
// token.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A port of 127.0.0.1 that nobody listens on now: the system's choice for a socket bound
// and closed again.
int FreePort() {
    // The address stays zeroed apart from family and host, so the bind asks for port 0, the system
    // picks a free port, and getsockname reads it back.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    // The port is free only until another program takes it; Start retries for that case.
    return ntohs(address.sin_port);
}

// Keeps the last 4000 characters, where the final errors of a run are.
std::string Tail(const std::string& text) { return text.size() > 4000 ? text.substr(text.size() - 4000) : text; }

}  // namespace

LadderServer::LadderServer(const std::string& extraSettings) : data(dir / "data") {
    // extraSettings lines come after the defaults in ladder.cfg.
    dir.MakeDir("data");
    // Slow under the sanitizers: generous per-match time, short everything else.
    dir.Write("data/ladder.cfg",
              "Maps gen:16x12\nCycleLimit 150\nQualifyMap gen:16x12\nQualifyCycleLimit 40\n"
              "PlacementPairs 2\nLeaseSeconds 4\nMatchTimeout 120\nBotTimeLimit 1000\n" +
                  extraSettings);
}

LadderServer::~LadderServer() {
    std::vector<std::pair<std::string, SRunResult>> ends;
    for (size_t i = 0; i < workers.size(); ++i) {
        workers[i]->Signal(SIGKILL);
        ends.emplace_back("worker " + std::to_string(i + 1), workers[i]->Finish());
    }
    if (server) {
        server->Signal(SIGKILL);
        ends.emplace_back("server", server->Finish());
    }
    // Processes are killed either way; their errors are printed only for a failed test.
    if (!::testing::Test::HasFailure()) return;
    for (const std::string& errors : ended) std::cerr << "an earlier server's errors:\n" << Tail(errors) << "\n";
    for (const auto& [who, end] : ends) std::cerr << who << "'s errors:\n" << Tail(end.errors) << "\n";
}

bool LadderServer::WaitWhileServing(const std::function<bool()>& condition, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    // Starting one second in the past makes the first check ask the condition at once instead of
    // waiting 250 ms.
    auto asked = Clock::now() - std::chrono::seconds(1);
    bool held = false;
    server->WaitUntil([&] {
        // WaitUntil may call this predicate often; the condition, which may do an HTTP call or a
        // database read, runs at most once every 250 ms.
        if (Clock::now() - asked < std::chrono::milliseconds(250)) return false;
        asked = Clock::now();
        held = condition();
        // The deadline also ends the wait; `held` then keeps the result of the last check, so the
        // method returns false on a timeout.
        return held || Clock::now() >= until;
    });
    return held;
}

void LadderServer::Start(int workerCount, const std::vector<std::string>& environment, size_t fileSizeLimit) {
    if (server) {
        server->Signal(SIGKILL);
        // The killed server's errors are kept for the failure report.
        ended.push_back(WaitForServerEnd().errors);
    }
    // The first start takes a free port; should another program take it meanwhile, the
    // server ends at once and the next port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Only the first start or a retry picks a port; a restart reuses the old one, so workers
        // already running reach the new server.
        if (port == 0 || attempt > 0) port = FreePort();
        server = std::make_unique<RunningProgram>(
            LadderProgram({"serve", "--data", data, "--listen", "127.0.0.1:" + std::to_string(port), "--workers",
                           std::to_string(workerCount)},
                          environment, fileSizeLimit)
                .Timeout(std::chrono::minutes(30)));
        bool answered = false;
        server->WaitUntil([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // A status of 0 counts as no answer; each try first sleeps 50 ms.
            answered = CHttpClient("127.0.0.1", std::to_string(port), 5).Request("GET", "/api/me").status != 0;
            return answered;
        });
        if (answered) return;
        const SRunResult end = server->Finish();
        server.reset();
        // Only a listen failure on attempts 0 and 1 retries with a new port; any other failure, or
        // a third failure, throws with the server's errors.
        if (end.errors.find("cannot listen") == std::string::npos || attempt == 2)
            throw std::runtime_error("the server did not start: " + end.errors);
    }
}

SRunResult LadderServer::WaitForServerEnd() {
    if (!server) return {};
    SRunResult end = server->Finish();
    server.reset();
    return end;
}

SRunResult LadderServer::Command(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = arguments;
    // Every command is pointed at this server's data folder and runs with the test folder as its
    // working folder.
    words.insert(words.end(), {"--data", data});
    return TestSupport::RunProgram(LadderProgram(words).In(dir.Path()));
}

std::string LadderServer::AddUser(const std::string& name, bool admin) {
    std::vector<std::string> words = {"user", "add", name};
    if (admin) words.push_back("--admin");
    return Trim(Command(words).output);
}

std::string LadderServer::AddWorker(const std::string& name) { return Trim(Command({"worker-token", "add", name}).output); }

RunningProgram& LadderServer::StartWorker(const std::string& token, const std::vector<std::string>& environment,
                                          int jobs) {
    std::vector<std::string> env = environment;
    // The token reaches the worker through its environment; each worker gets its own work folder,
    // numbered from 1.
    env.push_back("VARNOK_LADDER_TOKEN=" + token);
    const std::string work = dir / ("worker-" + std::to_string(workers.size() + 1));
    workers.push_back(std::make_unique<RunningProgram>(
        LadderProgram({"worker", "--server", Url(), "--jobs", std::to_string(jobs), "--work", work}, env)
            .In(dir.Path())
            .Timeout(std::chrono::minutes(30))));
    return *workers.back();
}

SHttpAnswer LadderServer::Call(const std::string& method, const std::string& target, const std::string& token,
                               const std::string& body) {
    // A 60-second timeout per request.
    CHttpClient client("127.0.0.1", std::to_string(port), 60);
    std::vector<std::pair<std::string, std::string>> headers;
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
    return client.Request(method, target, body, headers);
}

nlohmann::json LadderServer::Json(const std::string& target, const std::string& token) {
    const SHttpAnswer answer = Call("GET", target, token);
    // With exceptions turned off, a body that is not JSON gives a discarded value instead of
    // throwing; callers such as WaitForVerdict check is_object.
    return nlohmann::json::parse(answer.body, nullptr, false);
}

int64_t LadderServer::Upload(const std::string& token, const std::string& bot, const std::string& file) {
    // Files are read up to 64 << 20 bytes, that is 67,108,864.
    const auto bytes = ReadFileBounded(file, 64 << 20);
    if (!bytes) throw std::runtime_error("cannot read " + file);
    const SHttpAnswer answer = Call("POST", "/api/bots/" + bot + "/versions", token, *bytes);
    if (answer.status != 202 && answer.status != 200) throw std::runtime_error("upload refused: " + answer.body);
    return nlohmann::json::parse(answer.body)["version"].get<int64_t>();
}

nlohmann::json LadderServer::WaitForVerdict(const std::string& bot, int64_t version, int seconds) {
    nlohmann::json json;
    WaitWhileServing(
        [&] {
            json = Json("/api/bots/" + bot + "/versions/" + std::to_string(version));
            // Keeps polling while the answer is not an object or still says "qualifying"; on a
            // timeout the last JSON fetched is returned as it is.
            return json.is_object() && json.value("status", "") != "qualifying";
        },
        seconds);
    return json;
}

bool LadderServer::WaitForPairs(int64_t pairs, int seconds) {
    return WaitForCount("SELECT count(*) FROM pairs WHERE settled = 1", pairs, seconds);
}

bool LadderServer::WaitForCount(const std::string& sql, int64_t least, int seconds) {
    return WaitWhileServing([&] { return Count(sql) >= least; }, seconds);
}

int64_t LadderServer::Count(const std::string& sql) {
    // Opens its own connection on each call, to read the database while the server has it open.
    CDatabase db(data + "/ladder.db");
    CStatement statement = db.Prepare(sql);
    return statement.Step() ? statement.Int(0) : -1;
}

}  // namespace VK::Ladder::Testing

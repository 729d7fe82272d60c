#include "LadderServer.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "Database.h"
#include "FileWrite.h"

namespace VK::Ladder::Testing {

namespace {

const std::string program = LADDER_PROGRAM;

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

LadderServer::LadderServer(const std::string& extraSettings) : data(dir / "data") {
    dir.MakeDir("data");
    // Slow under the sanitizers: generous per-match time, short everything else.
    dir.Write("data/ladder.cfg",
              "Maps gen:16x12\nCycleLimit 150\nQualifyMap gen:16x12\nQualifyCycleLimit 40\n"
              "PlacementPairs 2\nLeaseSeconds 4\nMatchTimeout 120\nBotTimeLimit 1000\n" +
                  extraSettings);
}

LadderServer::~LadderServer() {
    for (auto& worker : workers) worker->Kill();
    if (server) server->Kill();
}

void LadderServer::Start(int workerCount, const std::vector<std::string>& environment) {
    if (server) server->Kill();
    server = std::make_unique<LadderProcess>(
        std::vector<std::string>{program, "serve", "--data", data, "--listen", "127.0.0.1:0", "--workers",
                                 std::to_string(workerCount)},
        environment, dir.Path(), "serve-" + std::to_string(++started));
    if (!server->WaitForOutput("/ with ", 60))
        throw std::runtime_error("the server did not start: " + server->Errors());
    const std::string output = server->Output(), address = "http://127.0.0.1:";
    const size_t at = output.find(address);
    if (at == std::string::npos) throw std::runtime_error("no address in: " + output);
    const size_t start = at + address.size();
    port = output.substr(start, output.find('/', start) - start);
}

std::string LadderServer::AddUser(const std::string& name, bool admin) {
    std::vector<std::string> argv = {program, "user", "add", name, "--data", data};
    if (admin) argv.push_back("--admin");
    return Trim(RunToEnd(argv, dir.Path()));
}

std::string LadderServer::AddWorker(const std::string& name) {
    return Trim(RunToEnd({program, "worker-token", "add", name, "--data", data}, dir.Path()));
}

std::unique_ptr<LadderProcess> LadderServer::StartWorker(const std::string& token,
                                                         const std::vector<std::string>& environment, int jobs) {
    static int count = 0;
    const std::string name = "worker-" + std::to_string(++count);
    std::vector<std::string> env = environment;
    env.push_back("VARNOK_LADDER_TOKEN=" + token);
    return std::make_unique<LadderProcess>(std::vector<std::string>{program, "worker", "--server", Url(), "--jobs",
                                                                    std::to_string(jobs), "--work", dir / name},
                                           env, dir.Path(), name);
}

SHttpAnswer LadderServer::Call(const std::string& method, const std::string& target, const std::string& token,
                               const std::string& body) {
    CHttpClient client("127.0.0.1", port, 60);
    std::vector<std::pair<std::string, std::string>> headers;
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
    return client.Request(method, target, body, headers);
}

nlohmann::json LadderServer::Json(const std::string& target, const std::string& token) {
    const SHttpAnswer answer = Call("GET", target, token);
    return nlohmann::json::parse(answer.body, nullptr, false);
}

int64_t LadderServer::Upload(const std::string& token, const std::string& bot, const std::string& file) {
    const auto bytes = ReadFileBounded(file, 64 << 20);
    if (!bytes) throw std::runtime_error("cannot read " + file);
    const SHttpAnswer answer = Call("POST", "/api/bots/" + bot + "/versions", token, *bytes);
    if (answer.status != 202 && answer.status != 200) throw std::runtime_error("upload refused: " + answer.body);
    return nlohmann::json::parse(answer.body)["version"].get<int64_t>();
}

nlohmann::json LadderServer::WaitForVerdict(const std::string& bot, int64_t version, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto json = Json("/api/bots/" + bot + "/versions/" + std::to_string(version));
        if (json.is_object() && json.value("status", "") != "qualifying") return json;
        if (std::chrono::steady_clock::now() >= until) return json;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

bool LadderServer::WaitForPairs(int64_t pairs, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Count("SELECT count(*) FROM pairs WHERE settled = 1") < pairs) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return true;
}

int64_t LadderServer::Count(const std::string& sql) {
    CDatabase db(data + "/ladder.db");
    CStatement statement = db.Prepare(sql);
    return statement.Step() ? statement.Int(0) : -1;
}

}  // namespace VK::Ladder::Testing

// A real `varnok-ladder serve` on 127.0.0.1 over a data folder of the test's, with small
// settings: tiny generated maps, short matches, short leases. Its port is chosen once and
// kept across restarts, so that a worker started before a restart reaches the new server.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HttpClient.h"
#include "LadderProgram.h"
#include "TempDir.h"

namespace VK::Ladder::Testing {

class LadderServer {
public:
    explicit LadderServer(const std::string& extraSettings = "");
    // Ends the server and the workers; when the test failed, prints the ends of their errors.
    ~LadderServer();

    // Starts (or starts again) the server; `environment` as NAME=VALUE, `fileSizeLimit` as
    // LadderProgram takes it. Throws when it does not answer.
    void Start(int workers, const std::vector<std::string>& environment = {}, size_t fileSizeLimit = 0);
    TestSupport::RunningProgram& Server() { return *server; }
    // Waits for the server to end (it stops itself at a test point, say); how it ended.
    TestSupport::SRunResult WaitForServerEnd();
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
    const std::string& Data() const { return data; }
    const TestSupport::TempDir& Dir() const { return dir; }

    // varnok-ladder user add / worker-token add through the command line: the token.
    std::string AddUser(const std::string& name, bool admin = false);
    std::string AddWorker(const std::string& name);
    // Runs a command of varnok-ladder on the data folder to its end.
    TestSupport::SRunResult Command(const std::vector<std::string>& arguments);
    // A remote worker process, ended with the server at the latest.
    TestSupport::RunningProgram& StartWorker(const std::string& token,
                                             const std::vector<std::string>& environment = {}, int jobs = 1);

    SHttpAnswer Call(const std::string& method, const std::string& target, const std::string& token = "",
                     const std::string& body = "");
    nlohmann::json Json(const std::string& target, const std::string& token = "");
    // Uploads a file; the version's number.
    int64_t Upload(const std::string& token, const std::string& bot, const std::string& file);
    // Waits until the version leaves qualifying; its JSON.
    nlohmann::json WaitForVerdict(const std::string& bot, int64_t version, int seconds = 180);
    // Waits until at least `pairs` pairs are settled; false at the time limit.
    bool WaitForPairs(int64_t pairs, int seconds);
    // Waits until the number `sql` selects is at least `least`; false at the time limit.
    bool WaitForCount(const std::string& sql, int64_t least, int seconds);
    // One number from the database (read while the server runs).
    int64_t Count(const std::string& sql);

private:
    // Collects the server's output while waiting (up to `seconds`) for `condition`, asked
    // every quarter of a second.
    bool WaitWhileServing(const std::function<bool()>& condition, int seconds);

    TestSupport::TempDir dir{"ladder-server"};
    std::string data;
    int port = 0;
    std::unique_ptr<TestSupport::RunningProgram> server;
    std::vector<std::unique_ptr<TestSupport::RunningProgram>> workers;
    std::vector<std::string> ended;  // errors of servers that ended, for the report of a failure
};

}  // namespace VK::Ladder::Testing

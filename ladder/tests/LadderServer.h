// A real `varnok-ladder serve` on 127.0.0.1 (a port the system chooses) over a data folder
// of the test's, with small settings: tiny generated maps, short matches, short leases.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HttpClient.h"
#include "LadderProcess.h"
#include "TempDir.h"

namespace VK::Ladder::Testing {

class LadderServer {
public:
    explicit LadderServer(const std::string& extraSettings = "");
    ~LadderServer();

    // Starts (or restarts) the server; `environment` as NAME=VALUE.
    void Start(int workers, const std::vector<std::string>& environment = {});
    LadderProcess& Server() { return *server; }
    std::string Url() const { return "http://127.0.0.1:" + port; }
    const std::string& Data() const { return data; }
    const TestSupport::TempDir& Dir() const { return dir; }

    // varnok-ladder user add / worker-token add through the command line: the token.
    std::string AddUser(const std::string& name, bool admin = false);
    std::string AddWorker(const std::string& name);
    // A remote worker process.
    std::unique_ptr<LadderProcess> StartWorker(const std::string& token,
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
    // One number from the database (read while the server runs).
    int64_t Count(const std::string& sql);

private:
    TestSupport::TempDir dir{"ladder-server"};
    std::string data, port;
    std::unique_ptr<LadderProcess> server;
    std::vector<std::unique_ptr<LadderProcess>> workers;
    int started = 0;
};

}  // namespace VK::Ladder::Testing

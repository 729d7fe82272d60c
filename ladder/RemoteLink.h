// The worker's link to a server over HTTP, with a worker token.
#pragma once

#include <string>

#include "HttpClient.h"
#include "Worker.h"

namespace VK::Ladder {

class CRemoteLink : public IWorkerLink {
public:
    CRemoteLink(const std::string& host, const std::string& port, std::string token);
    std::optional<SJob> Claim(std::string& error) override;
    SStatus Renew(const SJob& job) override;
    std::optional<std::string> Fetch(const std::string& sha256, std::string& error) override;
    SStatus Submit(const SJob& job, const SSubmission& submission) override;

private:
    std::vector<std::pair<std::string, std::string>> Auth() const;
    // Renewals come from another thread than the rest: a client each.
    CHttpClient client, renewClient;
    std::string token;
};

// The reason in an error body ({"error": "..."}), or the status line's words.
std::string ReasonOf(const SHttpAnswer& answer);

}  // namespace VK::Ladder

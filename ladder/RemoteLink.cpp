/*
 * Implements the worker's side of the server API as HTTP calls, each carrying the bearer token
 * from Auth(). Any answer other than the expected status becomes an error text or an SStatus, with
 * its reason taken from ReasonOf. Claim, Fetch and Submit share one client, and Renew uses a
 * second client of its own.
 */
#include "RemoteLink.h"

#include <nlohmann/json.hpp>

#include "Wire.h"

namespace VK::Ladder {

std::string ReasonOf(const SHttpAnswer& answer) {
    // A status of 0 is taken as no HTTP answer at all, so the client's own error text is the
    // reason.
    if (answer.status == 0) return answer.error;
    // A body that is not JSON, or has no string "error", falls through to the bare status, e.g.
    // "HTTP 502".
    try {
        const auto body = nlohmann::json::parse(answer.body);
        if (body.is_object() && body.contains("error") && body["error"].is_string())
            return body["error"].get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
    return "HTTP " + std::to_string(answer.status);
}

CRemoteLink::CRemoteLink(const std::string& host, const std::string& port, std::string token)
    : client(host, port, 300), renewClient(host, port, 60), token(std::move(token)) {}

std::vector<std::pair<std::string, std::string>> CRemoteLink::Auth() const {
    return {{"Authorization", "Bearer " + token}};
}

std::optional<SJob> CRemoteLink::Claim(std::string& error) {
    const SHttpAnswer answer = client.Request("POST", "/api/worker/claim", "", Auth());
    // 204 means no job is waiting, so none is returned without setting `error`, unlike a failed
    // claim.
    if (answer.status == 204) return std::nullopt;
    // The comma expression sets `error` and then yields none.
    if (answer.status != 200) return error = "claim: " + ReasonOf(answer), std::nullopt;
    auto job = ParseJob(answer.body, error);
    if (!job) error = "claim: " + error;
    return job;
}

SStatus CRemoteLink::Renew(const SJob& job) {
    const SHttpAnswer answer =
        renewClient.Request("POST", "/api/worker/matches/" + std::to_string(job.match) + "/renew",
                            nlohmann::json{{"lease", job.lease}}.dump(), Auth());
    // Any other status is handed back with its number, so the caller can act on the code as well
    // as the words.
    if (answer.status == 200) return {};
    return {answer.status, ReasonOf(answer)};
}

std::optional<std::string> CRemoteLink::Fetch(const std::string& sha256, std::string& error) {
    SHttpAnswer answer = client.Request("GET", "/api/worker/files/" + sha256, "", Auth());
    if (answer.status != 200) return error = "fetch " + sha256 + ": " + ReasonOf(answer), std::nullopt;
    // The body is moved out of the answer rather than copied.
    return std::move(answer.body);
}

SStatus CRemoteLink::Submit(const SJob& job, const SSubmission& submission) {
    const SHttpAnswer answer = client.Request("POST", "/api/worker/matches/" + std::to_string(job.match) + "/outcome",
                                              SubmissionJson(job.lease, submission), Auth());
    if (answer.status == 200) return {};
    return {answer.status, ReasonOf(answer)};
}

}  // namespace VK::Ladder

// The worker loop, the same for the server's own workers (--workers N) and for remote ones
// (varnok-ladder worker): claim a match, fetch its entrants by hash into a cache, play it
// while a second thread keeps the lease renewed, and hand the outcome in. How it reaches the
// server is the link's business.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "Ladder.h"
#include "Match.h"

namespace VK::Ladder {

class IWorkerLink {
public:
    virtual ~IWorkerLink() = default;
    // A match to play; none when there is no work (`error` empty) or the server cannot be
    // reached (`error` says why).
    virtual std::optional<SJob> Claim(std::string& error) = 0;
    virtual SStatus Renew(const SJob& job) = 0;
    // A bot file by hash; none with `error`.
    virtual std::optional<std::string> Fetch(const std::string& sha256, std::string& error) = 0;
    // Code 0: the server was not reached (worth trying again).
    virtual SStatus Submit(const SJob& job, const SSubmission& submission) = 0;
};

struct SWorkerOptions {
    std::filesystem::path work;  // scratch folder: cache/ and the match folders
    Tournament::SProgramFiles programs;
    int idleMs = 500;              // wait between claims when there is no work
    std::string label = "worker";  // in its lines on standard error
};

// Runs until `stop` is set; returns the number of matches handed in.
int64_t RunWorker(IWorkerLink& link, const SWorkerOptions& options, const std::atomic<bool>& stop);

// The worker through the service itself, for the server's own workers.
class CLocalLink : public IWorkerLink {
public:
    CLocalLink(CLadder& ladder, SPrincipal worker) : ladder(ladder), worker(std::move(worker)) {}
    std::optional<SJob> Claim(std::string& error) override;
    SStatus Renew(const SJob& job) override;
    std::optional<std::string> Fetch(const std::string& sha256, std::string& error) override;
    SStatus Submit(const SJob& job, const SSubmission& submission) override;

private:
    CLadder& ladder;
    SPrincipal worker;
};

}  // namespace VK::Ladder

/*
 * Runs a worker's loop. It claims a job, makes sure both entrants' files are in a local cache
 * checked by hash, and plays the match while a background thread keeps renewing the lease. It then
 * hands the outcome in, retrying while the server is out of reach. CLocalLink serves the same
 * calls from an in-process CLadder, turning its exceptions into errors or 500 statuses.
 */
#include "Worker.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "Crypto.h"
#include "FileWrite.h"
#include "MatchKit.h"
#include "TestStop.h"

namespace VK::Ladder {

namespace fs = std::filesystem;

namespace {

// The entrant's file in the worker's cache, fetched when missing; its hash is checked on
// every use, so a damaged cache file is fetched again.
std::optional<fs::path> CachedEntrant(IWorkerLink& link, const fs::path& cache, const std::string& sha,
                                      std::string& error) {
    // Only a well-formed hash is accepted, so the name joined onto cache is always a hash.
    if (!IsSha256Hex(sha)) return error = "a malformed file hash", std::nullopt;
    const fs::path file = cache / sha;
    // A cached file is used only if reading it, capped at 1 GiB, gives bytes with the expected
    // hash. Otherwise it is fetched again and overwritten.
    if (const auto bytes = ReadFileBounded(file, size_t{1} << 30); bytes && Sha256Hex(*bytes) == sha) return file;
    const auto bytes = link.Fetch(sha, error);
    if (!bytes) return std::nullopt;
    if (Sha256Hex(*bytes) != sha) return error = "the server sent a file that does not match its hash", std::nullopt;
    std::error_code ec;
    // A failure to create the directory is ignored here. WriteDurably then reports any resulting
    // failure.
    fs::create_directories(cache, ec);
    if (!WriteDurably(file, *bytes, error)) return std::nullopt;
    return file;
}

// Renews the lease every third of its length until stopped.
class CLeaseKeeper {
public:
    // The thread starts in the initializer and keeps references to link and job, so both must
    // outlive the keeper. The interval is a third of the lease, at least 200 ms. Example: a 30 s
    // lease renews every 10000 ms, and a lease under 1 s renews every 200 ms. Results of Renew are
    // not looked at.
    CLeaseKeeper(IWorkerLink& link, const SJob& job)
        : thread([this, &link, &job] {
              const auto every = std::chrono::milliseconds(std::max(200, job.leaseSeconds * 1000 / 3));
              std::unique_lock hold(lock);
              // wait_for returns true as soon as done is set, and false when the interval passes,
              // which triggers a renewal. The lock is released around Renew so the destructor can
              // set done meanwhile; join then waits for that renewal to finish.
              while (!wake.wait_for(hold, every, [this] { return done; })) {
                  hold.unlock();
                  link.Renew(job);
                  hold.lock();
              }
          }) {}
    // done is set under the lock and the thread is notified, so it wakes at once instead of after
    // a full interval.
    ~CLeaseKeeper() {
        {
            std::lock_guard hold(lock);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    // Members are initialized in declaration order, so lock, wake and done exist before this
    // thread starts using them.
    std::thread thread;
};

// The wait is split into 50 ms steps so stop cuts it short. The total is rounded up to a multiple
// of 50; 2000 ms is 40 steps.
void Sleep(int ms, const std::atomic<bool>& stop) {
    for (int waited = 0; waited < ms && !stop; waited += 50) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

// The return value counts the outcomes the server accepted before stop was set.
int64_t RunWorker(IWorkerLink& link, const SWorkerOptions& options, const std::atomic<bool>& stop) {
    int64_t handedIn = 0;
    const fs::path cache = options.work / "cache";
    while (!stop) {
        std::string error;
        const auto job = link.Claim(error);
        if (!job) {
            if (!error.empty()) std::cerr << options.label << ": " << error << "\n";
            // A claim with no error means there was no work, so the worker waits idleMs. A claim
            // with an error waits 2 s before trying again.
            Sleep(error.empty() ? options.idleMs : 2000, stop);
            continue;
        }
        const auto blue = CachedEntrant(link, cache, job->blue.sha256, error);
        // red is fetched only if blue succeeded, so error holds the first failure.
        const auto red = blue ? CachedEntrant(link, cache, job->red.sha256, error) : std::nullopt;
        SSubmission submission;
        if (!blue || !red) {
            // Without its entrants the match cannot be played here; its lease runs out and
            // another worker takes it.
            std::cerr << options.label << ": match " << job->match << ": " << error << "\n";
            Sleep(2000, stop);
            continue;
        }
        {
            // The keeper lives only while the match is played. Renewals stop before submitting
            // begins.
            CLeaseKeeper keeper(link, *job);
            TestStop("worker-playing");
            submission = PlayJob(*job, *blue, *red, options.work, options.programs);
        }
        TestStop("worker-before-submit");
        // An outcome is worth trying again while the server is out of reach (restarting, say):
        // the lease is checked there, so a late one is refused, never counted twice.
        for (int attempt = 0; !stop || attempt == 0; ++attempt) {
            const SStatus status = link.Submit(*job, submission);
            if (status.Ok()) {
                ++handedIn;
                break;
            }
            // Code 0 counts as the server being out of reach, and so do codes of 500 or above:
            // both are retried. Codes from 1 to 499 are final refusals.
            if (status.code != 0 && status.code < 500) {
                std::cerr << options.label << ": match " << job->match << " refused: " << status.reason << "\n";
                break;
            }
            // The retries end once the attempt index, in seconds, passes the lease plus 5. With a
            // 30 s lease, attempt 36 (36000 > 35000) is the last, after 37 tries.
            if (attempt * 1000 > job->leaseSeconds * 1000 + 5000) break;
            Sleep(1000, stop);
        }
    }
    return handedIn;
}

// An exception becomes an error message. An empty result with no error means there was no job.
std::optional<SJob> CLocalLink::Claim(std::string& error) {
    try {
        return ladder.Claim(worker);
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

SStatus CLocalLink::Renew(const SJob& job) {
    try {
        // An exception becomes status 500, which RunWorker's submit loop would retry. Renew's
        // result is ignored by the keeper.
        return ladder.Renew(worker, job.match, job.lease);
    } catch (const std::exception& e) {
        return {500, e.what()};
    }
}

std::optional<std::string> CLocalLink::Fetch(const std::string& sha256, std::string& error) {
    auto bytes = ladder.EntrantFile(sha256);
    // A missing file becomes an error naming the hash, and CachedEntrant passes it on.
    if (!bytes) error = "no bot file " + sha256;
    return bytes;
}

SStatus CLocalLink::Submit(const SJob& job, const SSubmission& submission) {
    try {
        // An exception becomes status 500, so RunWorker retries the submission until its time
        // limit.
        return ladder.Submit(worker, job.match, job.lease, submission);
    } catch (const std::exception& e) {
        return {500, e.what()};
    }
}

}  // namespace VK::Ladder

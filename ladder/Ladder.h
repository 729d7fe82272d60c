// CLadder: the ladder's state and every change to it, over the database and the blob store.
// Each change is one transaction; the HTTP layer, the command line and the local workers
// all go through here, so the logic is driven by tests without sockets. Thread-safe: one
// lock around the database. The clock is given, so tests move time instead of sleeping.
//
// The methods live in files by job: Accounts.cpp, Uploads.cpp, Queue.cpp (claims, leases,
// outcomes), Pairing.cpp (the scheduler's side), RatingRefresh.cpp, Views.cpp (JSON reads),
// PageViews.cpp (what only the web pages read).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BlobStore.h"
#include "Database.h"
#include "Outcome.h"
#include "Settings.h"

namespace VK::Ladder {

// Who made a request.
struct SPrincipal {
    enum class EKind { User, Worker };
    EKind kind = EKind::User;
    int64_t id = 0;
    std::string name;
    bool admin = false;
};

struct SUserRow {
    std::string name;
    bool admin = false, suspended = false;
    int64_t activeTokens = 0;
};

struct SWorkerRow {
    std::string name;
    double lastSeen = 0;  // 0: never
    bool revoked = false;
};

// A refusal or an answer of a service call: an HTTP status and a one-line reason.
struct SStatus {
    int code = 200;
    std::string reason;
    bool Ok() const { return code < 300; }
};

// A bot as the pages list it (the admin page, a user's own bots).
struct SBotRow {
    std::string name, owner;
    bool suspended = false;
    std::optional<int64_t> active;  // the active version's number
    int64_t versions = 0;
    std::string latestStatus;  // of the newest version
};

// The last step of a version's rating history: how far its rating moved, and when.
struct SRatingStep {
    double change = 0;
    double at = 0;
};

// Which sides of a match a user may see the bots' lines and logs of.
struct SSidesOwned {
    bool blue = false, red = false;
};

struct SUploadAnswer {
    SStatus status;
    int64_t version = 0;  // the version's number within its bot
    std::string sha256;
    std::string state;      // qualifying, active, retired, rejected
    bool existing = false;  // the same file was uploaded before: that version
};

// One entrant of a job: the file by hash, and the name its copies go by in the match.
struct SJobEntrant {
    std::string name, sha256, kind;  // kind: so or py
};

// What a worker needs to play one match.
struct SJob {
    int64_t match = 0;
    std::string lease;
    int32_t leaseSeconds = 0;
    std::string kind;  // qualify or rated
    SJobEntrant blue, red;
    std::string mapName, mapText, rulesName, rulesText;
    uint32_t seed = 0;
    int32_t cycleLimit = 0, teamSize = 1, botTimeLimit = 0, botMemoryLimit = 0, matchTimeout = 0;
};

// What a worker hands back for a match it holds.
struct SSubmission {
    Tournament::SOutcome outcome;
    std::string result;  // the host's result file ("" when it wrote none)
    std::string errors;  // the host's standard error (its tail)
    std::string replay;  // the replay file, bot lines included
    std::string blueLog, redLog;
};

class CLadder {
public:
    // Opens (and migrates) DIR/ladder.db under `folder`; `arena` is where named maps and
    // rules are (Maps/, Rules/) and the starter bot (Bots/starter-1.so) is taken from.
    CLadder(const std::filesystem::path& folder, const std::filesystem::path& arena, SSettings settings,
            std::function<double()> clock = {});
    ~CLadder();

    const SSettings& Settings() const { return settings; }
    CBlobStore& Blobs() { return blobs; }
    double Now() const { return clock(); }

    // Accounts.cpp
    std::optional<std::string> AddUser(const std::string& name, bool admin, std::string& error);
    std::optional<std::string> AddWorker(const std::string& name, std::string& error);
    // The worker the server's own worker threads act as ("(local)": no token opens it).
    SPrincipal LocalWorker();
    bool RevokeUser(const std::string& name, std::string& error);
    bool RevokeWorker(const std::string& name, std::string& error);
    std::vector<SUserRow> Users();
    std::vector<SWorkerRow> Workers();
    std::optional<SPrincipal> Authenticate(const std::string& token);
    // Sessions for the pages: a cookie value and its CSRF token, from a user's token.
    std::optional<std::pair<std::string, std::string>> OpenSession(const std::string& token);
    // The user of a session cookie, and its CSRF token.
    std::optional<std::pair<SPrincipal, std::string>> SessionUser(const std::string& cookie);
    void CloseSession(const std::string& cookie);
    SStatus SuspendBot(const std::string& name, bool suspended);
    SStatus SuspendUser(const std::string& name, bool suspended);

    // Uploads.cpp: stores a bot file and queues its qualification.
    SUploadAnswer Upload(const SPrincipal& user, const std::string& bot, const std::string& bytes);

    // Queue.cpp: the worker calls. A claim hands out the oldest match that needs playing
    // (qualifications first; a pair is scheduled when none is waiting), under a lease.
    std::optional<SJob> Claim(const SPrincipal& worker);
    SStatus Renew(const SPrincipal& worker, int64_t match, const std::string& lease);
    SStatus Submit(const SPrincipal& worker, int64_t match, const std::string& lease, const SSubmission& submission);

    // RatingRefresh.cpp: refits the ratings of the active versions if a pair settled since
    // the last fit (or `always`); true when it refitted.
    bool RefreshRatings(bool always = false);
    // Ratings wait for a pair to settle: a refresher thread calls this to wait (up to `ms`).
    bool WaitForRefreshNeed(int ms);

    // Views.cpp: the JSON the API answers with; none when there is no such thing.
    std::shared_ptr<const std::string> LadderJson();      // cached between refreshes, with its line feed
    std::shared_ptr<const std::string> LadderJsonGzip();  // the same, gzipped; null when zlib failed
    std::optional<std::string> BotJson(const std::string& bot, const std::optional<SPrincipal>& viewer);
    std::optional<std::string> VersionJson(const std::string& bot, int64_t number,
                                           const std::optional<SPrincipal>& viewer);
    std::optional<std::string> MatchJson(int64_t match, const std::optional<SPrincipal>& viewer);
    std::optional<std::string> QueueJson();
    std::string UsersJson();
    std::string WorkersJson();
    // The blob of a match's file; `which`: replay (bots' lines removed), replay-full
    // (admins), log-blue, log-red. Forbidden (403) logs for anyone but the side's owner and
    // admins; the full replay gets the viewer's own side's lines.
    struct SFileAnswer {
        SStatus status;
        std::string bytes;
        std::string name;  // a download name
    };
    SFileAnswer MatchFile(int64_t match, const std::string& which, const std::optional<SPrincipal>& viewer);
    // A bot file for a worker: only files that a match names.
    std::optional<std::string> EntrantFile(const std::string& sha256);

    // PageViews.cpp
    // Every bot (`owner` none), or the bots of one user, by name.
    std::vector<SBotRow> Bots(std::optional<int64_t> owner = std::nullopt);
    // By bot name: the last history step of each active version that has two points.
    std::vector<std::pair<std::string, SRatingStep>> LastRatingSteps();
    // New versions of the user's bots made since `since` (the upload rate limit).
    int64_t UploadsSince(int64_t user, double since);
    SSidesOwned SidesOwned(int64_t match, const SPrincipal& viewer);

    // Test and benchmark access.
    CDatabase& Database() { return db; }
    std::mutex& Lock() { return lock; }
    const std::string& StarterSha() const { return starterSha; }

private:
    // Pairing.cpp: a new pair of the two versions the scheduler chooses, its matches
    // pending; false when fewer than two versions can play.
    bool SchedulePair();
    // Queue.cpp
    void SettleMatch(int64_t match, const SSubmission& submission, const std::string& replay,
                     const std::string& replayFull, const std::string& blueLog, const std::string& redLog);
    void SettlePair(int64_t pair);
    void SettleQualification(int64_t match, const SSubmission& submission);
    std::optional<std::string> MapText(const std::string& map, uint32_t seed, std::string& error);
    std::optional<std::string> RulesText(const std::string& rules, std::string& error);
    std::optional<SJob> TakeMatch(int64_t match, const SPrincipal& worker);
    void MarkRefreshNeeded();
    bool OwnsVersion(const SPrincipal& viewer, std::optional<int64_t> version);
    std::optional<SPrincipal> PrincipalOfToken(const std::string& hash);

    std::filesystem::path folder, arena;
    SSettings settings;
    std::function<double()> clock;
    CDatabase db;
    CBlobStore blobs;
    std::mutex lock;  // the database and the caches below
    std::string starterSha;
    std::mt19937_64 random;

    std::mutex refreshLock;
    std::condition_variable refreshWanted;
    bool refreshNeeded = true;  // a fresh start refits once
    int64_t refreshCount = 0;
    std::shared_ptr<const std::string> ladderCache, ladderGzip;  // under `lock`
    bool ladderCacheValid = false;
};

}  // namespace VK::Ladder

// Ratings refitted from the counted pair results of the active versions, after each settled
// pair (by the server's refresher thread) and once at start: they are a function of the
// results alone, so a kill between a pair and its refit loses nothing.
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "Crypto.h"
#include "Ladder.h"
#include "RatingFit.h"

namespace VK::Ladder {

void CLadder::MarkRefreshNeeded() {
    {
        std::lock_guard hold(refreshLock);
        refreshNeeded = true;
    }
    refreshWanted.notify_all();
}

bool CLadder::WaitForRefreshNeed(int ms) {
    std::unique_lock hold(refreshLock);
    return refreshWanted.wait_for(hold, std::chrono::milliseconds(ms), [&] { return refreshNeeded; });
}

bool CLadder::RefreshRatings(bool always) {
    {
        std::lock_guard hold(refreshLock);
        if (!refreshNeeded && !always) return false;
        refreshNeeded = false;
    }
    std::vector<int64_t> versions;
    std::vector<int64_t> pairs;
    std::vector<SPairResult> results;
    std::string fitted;
    {
        std::lock_guard hold(lock);
        std::unordered_map<int64_t, size_t> index;
        CStatement active = db.Prepare(
            "SELECT versions.id, versions.pairs FROM bots JOIN versions ON versions.id = bots.active "
            "ORDER BY versions.id");
        while (active.Step()) {
            index.emplace(active.Int(0), versions.size());
            versions.push_back(active.Int(0));
            pairs.push_back(active.Int(1));
        }
        // What the fit is a function of: the active versions and the counted pairs. A start
        // after a clean stop finds it unchanged and refits nothing.
        CStatement counted = db.Prepare("SELECT coalesce(sum(pairs), 0) FROM pair_results");
        counted.Step();
        std::string signature = std::to_string(counted.Int(0));
        for (int64_t version : versions) signature += " " + std::to_string(version);
        signature = Sha256Hex(signature);
        CStatement stored = db.Prepare("SELECT value FROM meta WHERE key = 'ratings'");
        if (!always && stored.Step() && stored.Text(0) == signature) return false;
        fitted = signature;
        CStatement rows = db.Prepare("SELECT a, b, wins, ties, losses FROM pair_results");
        while (rows.Step()) {
            const auto a = index.find(rows.Int(0)), b = index.find(rows.Int(1));
            if (a == index.end() || b == index.end()) continue;
            SPairResult r{a->second, b->second, rows.Real(2), rows.Real(3), rows.Real(4)};
            if (r.a > r.b) {
                std::swap(r.a, r.b);
                std::swap(r.wins, r.losses);
            }
            results.push_back(r);
        }
    }
    const auto ratings = FitRatings(versions.size(), results);

    std::lock_guard hold(lock);
    CTransaction transaction(db);
    const double now = Now();
    ++refreshCount;
    auto finite = [](double value) { return std::isfinite(value) ? std::optional<double>(value) : std::nullopt; };
    CStatement previous = db.Prepare("SELECT pairs FROM ratings WHERE version = ?1");
    CStatement upsert = db.Prepare(
        "INSERT INTO ratings(version, rating, low, high, pairs, updated) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT(version) DO UPDATE SET rating = ?2, low = ?3, high = ?4, pairs = ?5, updated = ?6");
    CStatement history =
        db.Prepare("INSERT INTO rating_history(version, at, rating, low, high, pairs) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (size_t i = 0; i < versions.size(); ++i) {
        // A point of history when the version has played since its last one: a refit moves
        // every rating a little, and a point per version per refit would grow without end.
        previous.Bind(1, versions[i]);
        const bool played = !previous.Step() || previous.Int(0) != pairs[i];
        previous.Reset();
        upsert.Bind(1, versions[i])
            .Bind(2, ratings[i].rating)
            .Bind(3, finite(ratings[i].low))
            .Bind(4, finite(ratings[i].high))
            .Bind(5, pairs[i])
            .Bind(6, now)
            .Run();
        if (played && pairs[i] > 0 && pairs[i] % settings.historyEvery == 0)
            history.Bind(1, versions[i])
                .Bind(2, now)
                .Bind(3, ratings[i].rating)
                .Bind(4, finite(ratings[i].low))
                .Bind(5, finite(ratings[i].high))
                .Bind(6, pairs[i])
                .Run();
    }
    db.Prepare("INSERT INTO meta(key, value) VALUES ('ratings', ?1) ON CONFLICT(key) DO UPDATE SET value = ?1")
        .Bind(1, fitted)
        .Run();
    transaction.Commit();
    ladderCacheValid = false;
    return true;
}

}  // namespace VK::Ladder

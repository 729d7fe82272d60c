// The worker calls: claims under a lease, renewals, and outcomes. An outcome counts only
// from the worker that holds the match's lease, before the lease ends, once: the match is
// settled in the same transaction that records it.
#include <filesystem>

#include "Crypto.h"
#include "FileWrite.h"
#include "Ladder.h"
#include "MapGenerator.h"
#include "Qualification.h"
#include "ReplayFilter.h"
#include "Report.h"
#include "TestStop.h"

namespace VK::Ladder {

namespace fs = std::filesystem;
using Tournament::EResult;
using Tournament::ESide;
using Tournament::SOutcome;

namespace {

// A match that failed with nobody to blame (the worker could not start the host, say) is
// played again, up to this many tries in all.
constexpr int64_t maxAttempts = 3;

ESide SideNamed(const std::string& name) {
    return name == "blue" ? ESide::Blue : name == "red" ? ESide::Red : ESide::None;
}

EResult ResultNamed(const std::string& name) {
    return name == "blue"  ? EResult::Blue
           : name == "red" ? EResult::Red
           : name == "tie" ? EResult::Tie
                           : EResult::Failed;
}

// Exactly 1 point is a win, exactly 0 a loss, anything else a tie.
void Count(double points, double& wins, double& ties, double& losses) {
    if (points == 1) wins += 1;
    else if (points == 0) losses += 1;
    else ties += 1;
}

}  // namespace

// A name that parses as a generated map is built from its width, height and the match seed. Any
// other name is read from Maps/<name>.cfg, up to 16 << 20 bytes (16 MiB). On failure the result is
// empty and error says why.
std::optional<std::string> CLadder::MapText(const std::string& map, uint32_t seed, std::string& error) {
    int32_t width = 0, height = 0;
    if (ParseGeneratedMap(map, width, height)) {
        MapGen::SRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.seed = seed;
        return MapGen::Generate(recipe, error);
    }
    auto text = ReadFileBounded(arena / "Maps" / (map + ".cfg"), 16 << 20);
    if (!text) error = "no map " + map + " in " + (arena / "Maps").string();
    return text;
}

std::optional<std::string> CLadder::RulesText(const std::string& rules, std::string& error) {
    // Rules files are read up to 1 << 20 bytes (1 MiB).
    auto text = ReadFileBounded(arena / "Rules" / (rules + ".cfg"), 1 << 20);
    if (!text) error = "no rules " + rules + " in " + (arena / "Rules").string();
    return text;
}

// Loads the match into a job with its map and rules text and leases it to the worker. A match
// whose map or rules cannot be loaded is settled as failed with no culprit instead, and Claim
// moves on.
std::optional<SJob> CLadder::TakeMatch(int64_t match, const SPrincipal& worker) {
    CStatement row = db.Prepare(
        "SELECT kind, blue_name, blue_sha, blue_kind, red_name, red_sha, red_kind, map, seed, rules, cycle_limit, "
        "team_size, "
        "bot_time_limit, bot_memory_limit, match_timeout FROM matches WHERE id = ?1");
    if (!row.Bind(1, match).Step()) return std::nullopt;
    SJob job;
    job.match = match;
    job.kind = row.Text(0);
    job.blue = {row.Text(1), row.Text(2), row.Text(3)};
    job.red = {row.Text(4), row.Text(5), row.Text(6)};
    job.mapName = row.Text(7);
    job.seed = static_cast<uint32_t>(row.Int(8));
    job.rulesName = row.Text(9);
    job.cycleLimit = static_cast<int32_t>(row.Int(10));
    job.teamSize = static_cast<int32_t>(row.Int(11));
    job.botTimeLimit = static_cast<int32_t>(row.Int(12));
    job.botMemoryLimit = static_cast<int32_t>(row.Int(13));
    job.matchTimeout = static_cast<int32_t>(row.Int(14));
    std::string error;
    const auto map = MapText(job.mapName, job.seed, error);
    // Rules are read only when the map loaded, so error names the first thing missing.
    const auto rules = map ? RulesText(job.rulesName, error) : std::nullopt;
    if (!map || !rules) {
        // Nobody can play it: settled as failed, blaming no one.
        db.Prepare(
              "UPDATE matches SET status = 'settled', result = 'failed', culprit = 'none', failure = ?2, settled_at = "
              "?3 "
              "WHERE id = ?1")
            .Bind(1, match)
            .Bind(2, error)
            .Bind(3, Now())
            .Run();
        return std::nullopt;
    }
    job.mapText = *map;
    job.rulesText = *rules;
    // Each take issues a fresh lease token and adds one to attempts, a retake after an ended lease
    // included; Submit compares attempts with maxAttempts.
    job.lease = RandomHex(16);
    job.leaseSeconds = settings.leaseSeconds;
    db.Prepare(
          "UPDATE matches SET status = 'leased', lease = ?2, worker = ?3, lease_expires = ?4, attempts = attempts + 1 "
          "WHERE id = ?1")
        .Bind(1, match)
        .Bind(2, job.lease)
        .Bind(3, worker.id)
        .Bind(4, Now() + settings.leaseSeconds)
        .Run();
    return job;
}

std::optional<SJob> CLadder::Claim(const SPrincipal& worker) {
    // Only worker principals get matches.
    if (worker.kind != SPrincipal::EKind::Worker) return std::nullopt;
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    const double now = Now();
    db.Prepare("UPDATE workers SET last_seen = ?2 WHERE id = ?1").Bind(1, worker.id).Bind(2, now).Run();
    std::optional<SJob> job;
    // At most 8 rounds. Each round takes the next open match, which may be settled as unplayable
    // and leave job empty, or schedules a new pair when none is open and looks again.
    for (int tries = 0; tries < 8 && !job; ++tries) {
        // Qualifications first: an uploader is waiting. A lease that ran out is open again.
        CStatement next = db.Prepare(
            "SELECT id FROM matches WHERE status = 'pending' OR (status = 'leased' AND lease_expires < ?1) "
            "ORDER BY kind = 'qualify' DESC, id LIMIT 1");
        if (!next.Bind(1, now).Step()) {
            // When SchedulePair chooses nothing, there is nothing to hand out.
            if (!SchedulePair()) break;
            continue;
        }
        job = TakeMatch(next.Int(0), worker);
    }
    // Commits without a job too, so last_seen, unplayable settlements and new pairs persist.
    transaction.Commit();
    return job;
}

SStatus CLadder::Renew(const SPrincipal& worker, int64_t match, const std::string& lease) {
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    CStatement row = db.Prepare("SELECT status, worker, lease, lease_expires FROM matches WHERE id = ?1");
    // 404 for an unknown match. 409 unless it is leased to this worker under this token and the
    // lease has not run out, so an ended lease cannot be renewed.
    if (!row.Bind(1, match).Step()) return {404, "no match " + std::to_string(match)};
    if (row.Text(0) != "leased" || row.Int(1) != worker.id || !ConstantTimeEqual(row.Text(2), lease) ||
        row.Real(3) < Now())
        return {409, "this worker holds no lease on match " + std::to_string(match)};
    db.Prepare("UPDATE matches SET lease_expires = ?2 WHERE id = ?1")
        .Bind(1, match)
        .Bind(2, Now() + settings.leaseSeconds)
        .Run();
    db.Prepare("UPDATE workers SET last_seen = ?2 WHERE id = ?1").Bind(1, worker.id).Bind(2, Now()).Run();
    transaction.Commit();
    return {};
}

SStatus CLadder::Submit(const SPrincipal& worker, int64_t match, const std::string& lease,
                        const SSubmission& submission) {
    // Checks in this order: the match exists, is not settled, is leased to this worker under this
    // token, and its lease has not ended. On success kind receives the match's kind.
    auto holds = [&](std::string& kind) -> SStatus {
        CStatement row = db.Prepare("SELECT status, worker, lease, lease_expires, kind FROM matches WHERE id = ?1");
        if (!row.Bind(1, match).Step()) return {404, "no match " + std::to_string(match)};
        if (row.Text(0) == "settled") return {409, "match " + std::to_string(match) + " is settled already"};
        if (row.Text(0) != "leased" || row.IsNull(1) || row.Int(1) != worker.id ||
            !ConstantTimeEqual(row.Text(2), lease))
            return {409, "this worker holds no lease on match " + std::to_string(match)};
        if (row.Real(3) < Now()) return {409, "the lease on match " + std::to_string(match) + " has ended"};
        kind = row.Text(4);
        return {};
    };
    if (worker.kind != SPrincipal::EKind::Worker) return {403, "only workers hand in outcomes"};
    std::string kind;
    {
        std::lock_guard hold(lock);
        // A first check under the lock turns away stale submissions before any file is stored.
        if (const SStatus status = holds(kind); !status.Ok()) return status;
    }
    const SOutcome& outcome = submission.outcome;
    // A failure with nobody to blame stores no files and may be played again.
    const bool blameless = outcome.result == EResult::Failed && outcome.culprit == ESide::None;

    // The files go to the disk before the row that names them commits.
    std::string replay, replayFull, blueLog, redLog, error;
    if (!blameless) {
        // A log is kept even when empty: its owner sees that the bot printed nothing.
        auto put = [&](const std::string& bytes, std::string& sha, bool keepEmpty = false) {
            // Empty bytes store nothing and leave sha empty, later written as NULL, unless
            // keepEmpty is set.
            if (bytes.empty() && !keepEmpty) return true;
            const auto stored = blobs.Put(bytes, error);
            if (stored) sha = *stored;
            return stored.has_value();
        };
        std::string scratch = (folder / "blobs").string();
        std::string filterError;
        // The full replay is kept as replay_full. replay is the copy FilterBotLines returns with a
        // predicate false for every line; it stays empty when the filter returns nothing.
        const auto publicReplay =
            submission.replay.empty()
                ? std::nullopt
                : FilterBotLines(
                      submission.replay, [](const std::string&) { return false; }, scratch, filterError);
        // Any failed store ends the call with 507 and the blob store's error before the match row
        // is touched.
        if (!put(submission.replay, replayFull) || (publicReplay && !put(*publicReplay, replay)) ||
            !put(submission.blueLog, blueLog, true) || !put(submission.redLog, redLog, true))
            return {507, error};
    }
    TestStop("submit-stored");

    // The lock is taken again for the rest of the call; the files were written outside it.
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    if (const SStatus status = holds(kind); !status.Ok()) return status;  // the lease may have ended meanwhile
    CStatement attempts = db.Prepare("SELECT attempts FROM matches WHERE id = ?1");
    attempts.Bind(1, match).Step();
    // attempts already includes this play, since TakeMatch adds one per take. A blameless failure
    // on takes 1 and 2 returns the match to pending; on take 3 it is settled as failed.
    if (blameless && attempts.Int(0) < maxAttempts) {
        db.Prepare(
              "UPDATE matches SET status = 'pending', lease = NULL, worker = NULL, lease_expires = NULL, failure = ?2 "
              "WHERE id = ?1")
            .Bind(1, match)
            .Bind(2, outcome.failure)
            .Run();
        transaction.Commit();
        // The lease is cleared and the failure text kept, so Claim can hand the match out again.
        return {200, "played again: " + outcome.failure};
    }
    SettleMatch(match, submission, replay, replayFull, blueLog, redLog);
    // A qualification settles its version. A rated match settles its pair once none of the pair's
    // matches is unsettled, that is, with the second of the two.
    if (kind == "qualify") {
        SettleQualification(match, submission);
    } else {
        CStatement pair = db.Prepare("SELECT pair FROM matches WHERE id = ?1");
        pair.Bind(1, match).Step();
        CStatement open = db.Prepare("SELECT count(*) FROM matches WHERE pair = ?1 AND status != 'settled'");
        if (open.Bind(1, pair.Int(0)).Step() && open.Int(0) == 0) {
            SettlePair(pair.Int(0));
            TestStop("settle-pair-before-commit");
        }
    }
    transaction.Commit();
    TestStop("submit-after-commit");
    // Cleared only after the commit, once the settled state is stored.
    ladderCacheValid = false;
    MarkRefreshNeeded();
    return {};
}

// Writes the outcome and blob hashes; an empty fingerprint or hash is stored as NULL. lease and
// lease_expires are cleared while worker stays, so the row still names who played.
void CLadder::SettleMatch(int64_t match, const SSubmission& s, const std::string& replay, const std::string& replayFull,
                          const std::string& blueLog, const std::string& redLog) {
    const SOutcome& o = s.outcome;
    auto nullable = [](const std::string& text) {
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    };
    db.Prepare(
          "UPDATE matches SET status = 'settled', lease = NULL, lease_expires = NULL, result = ?2, failure = ?3, "
          "culprit = ?4, "
          "forfeit = ?5, forfeit_reason = ?6, fingerprint = ?7, cycles = ?8, seconds = ?9, replay = ?10, replay_full = "
          "?11, "
          "blue_log = ?12, red_log = ?13, settled_at = ?14 WHERE id = ?1")
        .Bind(1, match)
        .Bind(2, Tournament::ResultName(o.result))
        .Bind(3, o.failure)
        .Bind(4, Tournament::SideName(o.culprit))
        .Bind(5, Tournament::SideName(o.forfeit))
        .Bind(6, o.forfeitReason)
        .Bind(7, nullable(o.fingerprint))
        .Bind(8, o.cycles)
        .Bind(9, o.seconds)
        .Bind(10, nullable(replay))
        .Bind(11, nullable(replayFull))
        .Bind(12, nullable(blueLog))
        .Bind(13, nullable(redLog))
        .Bind(14, Now())
        .Run();
}

// The candidate is the match's blue version. A failed verdict rejects it with the reason.
// Otherwise it becomes the bot's active version, unless the bot already runs a higher-numbered
// one.
void CLadder::SettleQualification(int64_t match, const SSubmission& submission) {
    CStatement row = db.Prepare(
        "SELECT versions.id, versions.bot, versions.number FROM matches JOIN versions ON versions.id = matches.blue "
        "WHERE matches.id = ?1");
    if (!row.Bind(1, match).Step()) return;
    const int64_t version = row.Int(0), bot = row.Int(1), number = row.Int(2);
    const SVerdict verdict = QualificationVerdict(submission.outcome, submission.result, submission.errors);
    if (!verdict.qualified) {
        db.Prepare("UPDATE versions SET status = 'rejected', reason = ?2 WHERE id = ?1")
            .Bind(1, version)
            .Bind(2, verdict.reason)
            .Run();
        return;
    }
    // The newest qualified version plays; one that qualifies after a newer one is retired at once.
    CStatement active = db.Prepare(
        "SELECT versions.id, versions.number FROM bots JOIN versions ON versions.id = bots.active "
        "WHERE bots.id = ?1");
    // Example: with version 4 active, a qualifying version 3 is retired and 4 keeps playing.
    if (active.Bind(1, bot).Step() && active.Int(1) > number) {
        db.Prepare("UPDATE versions SET status = 'retired' WHERE id = ?1").Bind(1, version).Run();
        return;
    }
    // The active version is retired before the new one is made active, so this statement cannot
    // catch the new one.
    db.Prepare("UPDATE versions SET status = 'retired' WHERE bot = ?1 AND status = 'active'").Bind(1, bot).Run();
    db.Prepare("UPDATE versions SET status = 'active' WHERE id = ?1").Bind(1, version).Run();
    db.Prepare("UPDATE bots SET active = ?2 WHERE id = ?1").Bind(1, bot).Bind(2, version).Run();
}

// Settles a rated pair. When both matches score, both versions' pairs count rises by one. The pair
// is counted into pair_results unless pair_keys already holds the same place, rules, versions and
// both fingerprints; then repeats names that earlier pair. A pair lacking either fingerprint is
// never a repeat.
void CLadder::SettlePair(int64_t pair) {
    CStatement row = db.Prepare("SELECT a, b, map, seed, rules FROM pairs WHERE id = ?1");
    if (!row.Bind(1, pair).Step()) return;
    const int64_t a = row.Int(0), b = row.Int(1);
    const std::string map = row.Text(2), rules = row.Text(4);
    const int64_t seed = row.Int(3);
    // The first match has a as blue, the second as red.
    SOutcome outcomes[2];
    CStatement matches =
        db.Prepare("SELECT blue, result, culprit, forfeit, fingerprint FROM matches WHERE pair = ?1 ORDER BY id");
    matches.Bind(1, pair);
    int found = 0;
    while (matches.Step() && found < 2) {
        SOutcome& o = outcomes[found++];
        o.result = ResultNamed(matches.Text(1));
        o.culprit = SideNamed(matches.Text(2));
        o.forfeit = SideNamed(matches.Text(3));
        o.fingerprint = matches.IsNull(4) ? "" : matches.Text(4);
    }
    const auto p1 = Tournament::Points(outcomes[0], ESide::Blue), p2 = Tournament::Points(outcomes[1], ESide::Red);
    int counted = 0;
    std::optional<int64_t> repeats;
    if (found == 2 && p1 && p2) {
        db.Prepare("UPDATE versions SET pairs = pairs + 1 WHERE id IN (?1, ?2)").Bind(1, a).Bind(2, b).Run();
        // A pair that played out move for move as an earlier one on the same map (and seed,
        // for a generated map), rules and sides counts once, as in a tournament.
        int32_t width = 0, height = 0;
        const std::string place = ParseGeneratedMap(map, width, height) ? map + "#" + std::to_string(seed) : map;
        if (!outcomes[0].fingerprint.empty() && !outcomes[1].fingerprint.empty()) {
            const std::string key = place + " " + rules + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                                    outcomes[0].fingerprint + " " + outcomes[1].fingerprint;
            CStatement earlier = db.Prepare("SELECT pair FROM pair_keys WHERE key = ?1");
            // The first pair with a key records it; each later pair with that key points back to
            // it.
            if (earlier.Bind(1, key).Step()) repeats = earlier.Int(0);
            else db.Prepare("INSERT INTO pair_keys(key, pair) VALUES (?1, ?2)").Bind(1, key).Bind(2, pair).Run();
        }
        if (!repeats) {
            counted = 1;
            const int64_t low = std::min(a, b), high = std::max(a, b);
            double wins = 0, ties = 0, losses = 0;
            // The lower id is a in pair_results, so points flip when a is the higher id.
            for (double points : {*p1, *p2}) Count(a == low ? points : 1 - points, wins, ties, losses);
            db.Prepare(
                  "INSERT INTO pair_results(a, b, wins, ties, losses, pairs) VALUES (?1, ?2, ?3, ?4, ?5, 1) "
                  "ON CONFLICT(a, b) DO UPDATE SET wins = wins + ?3, ties = ties + ?4, losses = losses + ?5, pairs = "
                  "pairs + 1")
                .Bind(1, low)
                .Bind(2, high)
                .Bind(3, wins)
                .Bind(4, ties)
                .Bind(5, losses)
                .Run();
        }
    }
    // Every pair is marked settled here, even one without points, which stays uncounted with no
    // repeats.
    db.Prepare("UPDATE pairs SET settled = 1, counted = ?2, repeats = ?3, settled_at = ?4 WHERE id = ?1")
        .Bind(1, pair)
        .Bind(2, counted)
        .Bind(3, repeats)
        .Bind(4, Now())
        .Run();
}

// Serves a file only for a well-formed SHA-256 that is the starter's or named by some version. The
// lock covers only the lookup; the blob read, bounded to 1 << 30 bytes (1 GiB), runs outside it.
std::optional<std::string> CLadder::EntrantFile(const std::string& sha256) {
    if (!IsSha256Hex(sha256)) return std::nullopt;
    {
        std::lock_guard hold(lock);
        CStatement named = db.Prepare("SELECT 1 FROM versions WHERE sha256 = ?1");
        if (sha256 != starterSha && !named.Bind(1, sha256).Step()) return std::nullopt;
    }
    return blobs.Get(sha256, size_t{1} << 30);
}

}  // namespace VK::Ladder

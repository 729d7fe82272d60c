// What the API reads: the ladder, a bot, a version, a match and its files, the queue, users
// and workers, as JSON. Text a user or a bot chose goes out as JSON strings; bytes that are
// not UTF-8 become U+FFFD.
#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "Gzip.h"
#include "Ladder.h"
#include "Names.h"
#include "ReplayFilter.h"
#include "Statistics.h"

namespace VK::Ladder {

using nlohmann::json;

namespace {

// The output is compact, with non-ASCII text left unescaped. Invalid UTF-8 is replaced with U+FFFD
// instead of making dump throw.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A NULL column becomes JSON null instead of 0, so an unrated or unsettled value stays
// distinguishable.
json Number(const CStatement& row, int column) { return row.IsNull(column) ? json(nullptr) : json(row.Real(column)); }

// JSON has no infinity or NaN, so these go out as null.
json Finite(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// Elo to a hundredth: more digits are noise, and the ladder of a thousand bots is read often.
double Rounded(double value) { return std::round(value * 100) / 100; }
json RoundedNumber(const CStatement& row, int column) {
    return row.IsNull(column) ? json(nullptr) : json(Rounded(row.Real(column)));
}

// This caps the match list in BotJson to the newest 50 involving the bot.
constexpr int recentMatches = 50;

}  // namespace

// The JSON is built once and reused while ladderCacheValid is set. Returning a shared_ptr lets a
// caller keep its copy while a later rebuild replaces the cached one. The gzip form is rebuilt in
// the same pass, so the two never differ.
std::shared_ptr<const std::string> CLadder::LadderJson() {
    std::lock_guard hold(lock);
    if (ladderCacheValid) return ladderCache;
    // Each row keeps its numbers next to its JSON entry, for sorting and ranking without reading
    // the JSON back.
    struct SRow {
        json entry;
        double rating, low, high;
    };
    std::vector<SRow> rows;
    // The inner join on bots.active lists only bots that have an active version. The LEFT JOIN on
    // ratings keeps versions that have no rating yet.
    CStatement select = db.Prepare(
        "SELECT bots.name, users.name, versions.number, ratings.rating, ratings.low, ratings.high, versions.pairs, "
        "bots.suspended, "
        "ratings.updated FROM bots JOIN users ON users.id = bots.owner JOIN versions ON versions.id = bots.active "
        "LEFT JOIN ratings ON ratings.version = versions.id");
    while (select.Step()) {
        SRow row;
        // An unrated version sorts with rating 0 and gets an unbounded interval. Its rank range
        // then spans the whole ladder, and no other bot is surely above or below it.
        row.rating = select.IsNull(3) ? 0 : select.Real(3);
        row.low = select.IsNull(4) ? -INFINITY : select.Real(4);
        row.high = select.IsNull(5) ? INFINITY : select.Real(5);
        // provisional is true while the active version has played fewer pairs than
        // settings.placementPairs.
        row.entry = {{"bot", select.Text(0)},           {"owner", select.Text(1)},
                     {"version", select.Int(2)},        {"rating", Rounded(row.rating)},
                     {"low", RoundedNumber(select, 4)}, {"high", RoundedNumber(select, 5)},
                     {"pairs", select.Int(6)},          {"provisional", select.Int(6) < settings.placementPairs},
                     {"suspended", select.Int(7) != 0}, {"updated", Number(select, 8)}};
        rows.push_back(std::move(row));
    }
    // The sort is by rating descending, with equal ratings ordered by bot name so the order is
    // stable between rebuilds.
    std::sort(rows.begin(), rows.end(), [](const SRow& a, const SRow& b) {
        return a.rating != b.rating ? a.rating > b.rating : a.entry["bot"] < b.entry["bot"];
    });
    // The ranks a bot could hold given the intervals: above it surely only those whose low
    // end is over its high end.
    std::vector<double> lows, highs;
    for (const SRow& row : rows) lows.push_back(row.low), highs.push_back(row.high);
    std::sort(lows.begin(), lows.end());
    std::sort(highs.begin(), highs.end());
    json bots = json::array();
    for (size_t i = 0; i < rows.size(); ++i) {
        // upper_bound finds the first low strictly above this high, so surelyAbove counts lows
        // greater than it. A row's own low is never above its own high, so it does not count
        // itself. Example: for A [1500,1600], B [1400,1550] and C [1200,1300], C's high of 1300 is
        // below two lows, which gives a best rank of 3.
        const auto surelyAbove = lows.end() - std::upper_bound(lows.begin(), lows.end(), rows[i].high);
        // lower_bound finds the first high not below this low, so surelyBelow counts highs
        // strictly under it. In the same example, B's low of 1400 is above only C's high of 1300,
        // so B's worst rank is 3 - 1 = 2 and its range is [1,2].
        const auto surelyBelow = std::lower_bound(highs.begin(), highs.end(), rows[i].low) - highs.begin();
        // The rank is the 1-based position in the sorted order. rankRange gives the best and worst
        // rank the intervals allow.
        rows[i].entry["rank"] = i + 1;
        rows[i].entry["rankRange"] = {surelyAbove + 1, static_cast<int64_t>(rows.size()) - surelyBelow};
        bots.push_back(std::move(rows[i].entry));
    }
    ladderCache = std::make_shared<const std::string>(
        Dump({{"bots", std::move(bots)}, {"placementPairs", settings.placementPairs}}) + "\n");
    const auto packed = Gzip(*ladderCache);
    // If compression fails, ladderGzip is null and LadderJsonGzip returns null.
    ladderGzip = packed ? std::make_shared<const std::string>(*packed) : nullptr;
    ladderCacheValid = true;
    return ladderCache;
}

std::shared_ptr<const std::string> CLadder::LadderJsonGzip() {
    // This call only makes sure both caches are built. It takes and releases the lock itself,
    // before the lock is taken below to read the gzip pointer.
    LadderJson();
    std::lock_guard hold(lock);
    return ladderGzip;
}

// A non-user never owns a version. An admin owns every version, even when there is none. Anyone
// else owns a version only if its bot's owner is this user. No lock is taken here; MatchJson and
// MatchFile call it while holding lock.
bool CLadder::OwnsVersion(const SPrincipal& viewer, std::optional<int64_t> version) {
    if (viewer.kind != SPrincipal::EKind::User) return false;
    if (viewer.admin) return true;
    if (!version) return false;
    CStatement row =
        db.Prepare("SELECT bots.owner FROM versions JOIN bots ON bots.id = versions.bot WHERE versions.id = ?1");
    return row.Bind(1, *version).Step() && row.Int(0) == viewer.id;
}

std::optional<std::string> CLadder::BotJson(const std::string& bot, const std::optional<SPrincipal>& viewer) {
    // A name that is invalid is rejected before any query and reads as not found, the same as an
    // unknown bot.
    if (!IsValidName(bot)) return std::nullopt;
    std::lock_guard hold(lock);
    CStatement head = db.Prepare(
        "SELECT bots.id, users.name, bots.suspended, bots.active, bots.owner FROM bots "
        "JOIN users ON users.id = bots.owner WHERE bots.name = ?1");
    if (!head.Bind(1, bot).Step()) return std::nullopt;
    const int64_t botId = head.Int(0);
    // mine decides whether file hashes are shown: it is true for the bot's owner and for admins.
    const bool mine = viewer && viewer->kind == SPrincipal::EKind::User && (viewer->admin || viewer->id == head.Int(4));
    json root = {{"bot", bot}, {"owner", head.Text(1)}, {"suspended", head.Int(2) != 0}, {"active", nullptr}};
    json versions = json::array();
    std::map<int64_t, int64_t> numberOf;
    CStatement rows = db.Prepare(
        "SELECT versions.id, number, sha256, kind, size, status, reason, qualification, versions.pairs, created, "
        "ratings.rating, "
        "ratings.low, ratings.high FROM versions LEFT JOIN ratings ON ratings.version = versions.id WHERE bot = ?1 "
        "ORDER BY number");
    rows.Bind(1, botId);
    while (rows.Step()) {
        numberOf[rows.Int(0)] = rows.Int(1);
        // active is reported as the version's number, not its id. It stays null when bots.active
        // is NULL.
        if (!head.IsNull(3) && head.Int(3) == rows.Int(0)) root["active"] = rows.Int(1);
        json v = {{"number", rows.Int(1)},      {"kind", rows.Text(3)},
                  {"size", rows.Int(4)},        {"status", rows.Text(5)},
                  {"reason", rows.Text(6)},     {"qualification", rows.IsNull(7) ? json(nullptr) : json(rows.Int(7))},
                  {"pairs", rows.Int(8)},       {"created", rows.Real(9)},
                  {"rating", Number(rows, 10)}, {"low", Number(rows, 11)},
                  {"high", Number(rows, 12)}};
        // A version's file hash goes only to its owner and to admins.
        if (mine) v["sha256"] = rows.Text(2);
        versions.push_back(std::move(v));
    }
    root["versions"] = std::move(versions);

    // Record against each opponent's version, over counted pairs.
    json opponents = json::array();
    // pair_results holds each pairing once, as a against b. The second half of the UNION ALL reads
    // the rows where this bot is b and swaps wins with losses, so every row reads from this bot's
    // side. Example: a row with a=X, b=Y, 3 wins and 1 loss shows on Y's page as 1 win and 3
    // losses.
    CStatement met = db.Prepare(
        "SELECT pr.a, pr.b, pr.wins, pr.ties, pr.losses, pr.pairs, ob.name, ov.number, mine.number FROM pair_results "
        "pr "
        "JOIN versions mine ON mine.id = pr.a JOIN versions ov ON ov.id = pr.b JOIN bots ob ON ob.id = ov.bot WHERE "
        "mine.bot = ?1 "
        "UNION ALL "
        "SELECT pr.b, pr.a, pr.losses, pr.ties, pr.wins, pr.pairs, ob.name, ov.number, mine.number FROM pair_results "
        "pr "
        "JOIN versions mine ON mine.id = pr.b JOIN versions ov ON ov.id = pr.a JOIN bots ob ON ob.id = ov.bot WHERE "
        "mine.bot = ?1");
    met.Bind(1, botId);
    while (met.Step()) {
        // The Elo estimate and its bounds come from the win, tie and loss counts. Any non-finite
        // result goes out as null through Finite.
        Tournament::SResults results{met.Real(2), met.Real(3), met.Real(4)};
        const Tournament::SElo elo = Tournament::EloFromResults(results);
        opponents.push_back({{"version", met.Int(8)},
                             {"opponent", met.Text(6)},
                             {"opponentVersion", met.Int(7)},
                             {"wins", results.wins},
                             {"ties", results.ties},
                             {"losses", results.losses},
                             {"pairs", met.Int(5)},
                             {"elo", Finite(elo.elo)},
                             {"low", Finite(elo.low)},
                             {"high", Finite(elo.high)}});
    }
    root["opponents"] = std::move(opponents);

    json matches = json::array();
    // These are matches where a version of this bot played either side, newest id first, at most
    // recentMatches. UNION lists a match between two of its own versions only once. The LEFT JOINs
    // keep a side whose version row is absent, with its version set to null.
    CStatement recent = db.Prepare(
        "SELECT m.id, m.kind, m.status, m.blue_name, bv.number, m.red_name, rv.number, m.result, m.forfeit, m.failure, "
        "m.map, "
        "m.seed, m.cycles, m.settled_at FROM matches m LEFT JOIN versions bv ON bv.id = m.blue LEFT JOIN versions rv "
        "ON rv.id = m.red "
        "WHERE m.id IN (SELECT matches.id FROM matches JOIN versions ON versions.id = matches.blue WHERE versions.bot "
        "= ?1 "
        "UNION SELECT matches.id FROM matches JOIN versions ON versions.id = matches.red WHERE versions.bot = ?1) "
        "ORDER BY m.id DESC LIMIT ?2");
    recent.Bind(1, botId).Bind(2, recentMatches);
    while (recent.Step()) {
        matches.push_back(
            {{"id", recent.Int(0)},
             {"kind", recent.Text(1)},
             {"status", recent.Text(2)},
             {"blue", {{"bot", recent.Text(3)}, {"version", recent.IsNull(4) ? json(nullptr) : json(recent.Int(4))}}},
             {"red", {{"bot", recent.Text(5)}, {"version", recent.IsNull(6) ? json(nullptr) : json(recent.Int(6))}}},
             {"result", recent.IsNull(7) ? json(nullptr) : json(recent.Text(7))},
             {"forfeit", recent.IsNull(8) || recent.Text(8) == "none" ? json(nullptr) : json(recent.Text(8))},
             {"failure", recent.IsNull(9) ? json(nullptr) : json(recent.Text(9))},
             {"map", recent.Text(10)},
             {"seed", recent.Int(11)},
             {"cycles", recent.IsNull(12) ? json(nullptr) : json(recent.Int(12))},
             {"settled", Number(recent, 13)}});
    }
    root["matches"] = std::move(matches);
    return Dump(root);
}

// The version is looked up by bot name and per-bot number. Its rating history comes in insertion
// order, by row id.
std::optional<std::string> CLadder::VersionJson(const std::string& bot, int64_t number,
                                                const std::optional<SPrincipal>& viewer) {
    if (!IsValidName(bot)) return std::nullopt;
    std::lock_guard hold(lock);
    CStatement row = db.Prepare(
        "SELECT versions.id, sha256, kind, size, status, reason, qualification, versions.pairs, versions.created, "
        "bots.owner, "
        "ratings.rating, ratings.low, ratings.high FROM versions JOIN bots ON bots.id = versions.bot "
        "LEFT JOIN ratings ON ratings.version = versions.id WHERE bots.name = ?1 AND versions.number = ?2");
    if (!row.Bind(1, bot).Bind(2, number).Step()) return std::nullopt;
    const bool mine = viewer && viewer->kind == SPrincipal::EKind::User && (viewer->admin || viewer->id == row.Int(9));
    json root = {{"bot", bot},
                 {"number", number},
                 {"kind", row.Text(2)},
                 {"size", row.Int(3)},
                 {"status", row.Text(4)},
                 {"reason", row.Text(5)},
                 {"pairs", row.Int(7)},
                 {"created", row.Real(8)},
                 {"rating", Number(row, 10)},
                 {"low", Number(row, 11)},
                 {"high", Number(row, 12)},
                 {"qualification", row.IsNull(6) ? json(nullptr) : json(row.Int(6))}};
    // The file hash is shown only to the owner and to admins, the same as in BotJson.
    if (mine) root["sha256"] = row.Text(1);
    json history = json::array();
    CStatement points =
        db.Prepare("SELECT at, rating, low, high, pairs FROM rating_history WHERE version = ?1 ORDER BY id");
    points.Bind(1, row.Int(0));
    while (points.Step())
        history.push_back({{"at", points.Real(0)},
                           {"rating", points.Real(1)},
                           {"low", Number(points, 2)},
                           {"high", Number(points, 3)},
                           {"pairs", points.Int(4)}});
    root["history"] = std::move(history);
    return Dump(root);
}

// The match itself is public. Only the log links depend on the viewer owning that side's version,
// or on being an admin.
std::optional<std::string> CLadder::MatchJson(int64_t match, const std::optional<SPrincipal>& viewer) {
    std::lock_guard hold(lock);
    CStatement row = db.Prepare(
        "SELECT m.kind, m.status, m.pair, m.blue, m.red, m.blue_name, bv.number, m.red_name, rv.number, m.map, m.seed, "
        "m.rules, "
        "m.cycle_limit, m.team_size, m.result, m.failure, m.culprit, m.forfeit, m.forfeit_reason, m.fingerprint, "
        "m.cycles, "
        "m.seconds, m.replay, m.blue_log, m.red_log, m.settled_at, m.created FROM matches m LEFT JOIN versions bv ON "
        "bv.id = m.blue "
        "LEFT JOIN versions rv ON rv.id = m.red WHERE m.id = ?1");
    if (!row.Bind(1, match).Step()) return std::nullopt;
    auto text = [&](int column) { return row.IsNull(column) ? json(nullptr) : json(row.Text(column)); };
    auto side = [&](int name, int number) {
        return json{{"bot", row.Text(name)}, {"version", row.IsNull(number) ? json(nullptr) : json(row.Int(number))}};
    };
    const std::string base = "/api/matches/" + std::to_string(match);
    json links = json::object();
    // The plain replay is linked whenever one is stored. The full replay is never linked here.
    if (!row.IsNull(22)) links["replay"] = base + "/replay";
    const std::optional<int64_t> blue = row.OptionalInt(3), red = row.OptionalInt(4);
    if (viewer && !row.IsNull(23) && OwnsVersion(*viewer, blue)) links["blueLog"] = base + "/logs/blue";
    if (viewer && !row.IsNull(24) && OwnsVersion(*viewer, red)) links["redLog"] = base + "/logs/red";
    // ParseGeneratedMap fills width and height as well, but only its result goes out, as
    // "generated".
    int32_t width = 0, height = 0;
    const std::string map = row.Text(9);
    json root = {{"id", match},
                 {"kind", row.Text(0)},
                 {"status", row.Text(1)},
                 {"pair", row.IsNull(2) ? json(nullptr) : json(row.Int(2))},
                 {"blue", side(5, 6)},
                 {"red", side(7, 8)},
                 {"map", map},
                 {"generated", ParseGeneratedMap(map, width, height)},
                 {"seed", row.Int(10)},
                 {"rules", row.Text(11)},
                 {"cycleLimit", row.Int(12)},
                 {"teamSize", row.Int(13)},
                 {"result", text(14)},
                 {"failure", text(15)},
                 {"culprit", text(16)},
                 {"forfeit", text(17)},
                 {"forfeitReason", text(18)},
                 {"fingerprint", text(19)},
                 {"cycles", row.IsNull(20) ? json(nullptr) : json(row.Int(20))},
                 {"seconds", Number(row, 21)},
                 {"created", row.Real(26)},
                 {"settled", Number(row, 25)},
                 {"links", std::move(links)}};
    return Dump(root);
}

// The row is read and access decided under the lock, and a blob is normally read after the lock is
// released. A partial full replay is filtered while the lock is still held. Unknown matches and
// unknown file names give 404, lack of ownership gives 403, and unreadable stored data gives 404
// or 500 as below.
CLadder::SFileAnswer CLadder::MatchFile(int64_t match, const std::string& which,
                                        const std::optional<SPrincipal>& viewer) {
    SFileAnswer answer;
    std::string sha;
    std::optional<int64_t> blue, red;
    {
        std::lock_guard hold(lock);
        CStatement row =
            db.Prepare("SELECT replay, replay_full, blue_log, red_log, blue, red FROM matches WHERE id = ?1");
        if (!row.Bind(1, match).Step()) return answer.status = {404, "no match " + std::to_string(match)}, answer;
        blue = row.OptionalInt(4);
        red = row.OptionalInt(5);
        const bool ownsBlue = viewer && OwnsVersion(*viewer, blue), ownsRed = viewer && OwnsVersion(*viewer, red);
        const std::string id = std::to_string(match);
        // The plain replay needs no viewer at all.
        if (which == "replay") {
            sha = row.IsNull(0) ? "" : row.Text(0);
            answer.name = "match-" + id + ".vkr";
        } else if (which == "replay-full") {
            // The replay with the lines of the viewer's own bots (every bot's for an admin).
            if (!ownsBlue && !ownsRed)
                return answer.status = {403, "only the owners of the match's bots and admins"}, answer;
            sha = row.IsNull(1) ? "" : row.Text(1);
            answer.name = "match-" + id + "-full.vkr";
            // A viewer who owns both sides gets the stored full replay as it is; an admin counts,
            // since OwnsVersion is true for both sides. A viewer who owns one side gets a copy
            // filtered to that side's files.
            if (!sha.empty() && !(ownsBlue && ownsRed)) {
                // A stored file is read only up to 1 GiB (1 << 30 bytes).
                const auto full = blobs.Get(sha, size_t{1} << 30);
                if (!full) return answer.status = {404, "the replay is missing"}, answer;
                std::string error;
                const std::string side = ownsBlue ? "Blue/" : "Red/";
                const auto mine = FilterBotLines(
                    *full,
                    [&](const std::string& file) {
                        // A leading "./" is dropped before the side prefix is tested. Example:
                        // "./Blue/out.log" becomes "Blue/out.log", which matches "Blue/".
                        return (file.starts_with("./") ? file.substr(2) : file).starts_with(side);
                    },
                    (folder / "blobs").string(), error);
                if (!mine) return answer.status = {500, "the replay cannot be read: " + error}, answer;
                answer.bytes = *mine;
                return answer;
            }
        } else if (which == "log-blue" || which == "log-red") {
            const bool isBlue = which == "log-blue";
            if (!(isBlue ? ownsBlue : ownsRed))
                return answer.status = {403, "a bot's log is for its owner and admins"}, answer;
            sha = row.IsNull(isBlue ? 2 : 3) ? "" : row.Text(isBlue ? 2 : 3);
            answer.name = "match-" + id + (isBlue ? "-blue" : "-red") + ".log";
        } else {
            return answer.status = {404, "no such file"}, answer;
        }
    }
    // An empty hash means the column was NULL, and that is a 404. A hash whose blob cannot be read
    // is a 500.
    if (sha.empty()) return answer.status = {404, "the match has no such file"}, answer;
    const auto bytes = blobs.Get(sha, size_t{1} << 30);
    if (!bytes) return answer.status = {500, "the stored file is missing or damaged"}, answer;
    answer.bytes = *bytes;
    return answer;
}

// This lists every match not yet settled, oldest id first, capped at 1000. The worker is null
// while no worker is assigned.
std::optional<std::string> CLadder::QueueJson() {
    std::lock_guard hold(lock);
    json queue = json::array();
    CStatement rows = db.Prepare(
        "SELECT matches.id, kind, status, blue_name, red_name, workers.name, lease_expires, attempts FROM matches "
        "LEFT JOIN workers ON workers.id = matches.worker WHERE status != 'settled' ORDER BY matches.id LIMIT 1000");
    while (rows.Step())
        queue.push_back({{"id", rows.Int(0)},
                         {"kind", rows.Text(1)},
                         {"status", rows.Text(2)},
                         {"blue", rows.Text(3)},
                         {"red", rows.Text(4)},
                         {"worker", rows.IsNull(5) ? json(nullptr) : json(rows.Text(5))},
                         {"leaseExpires", Number(rows, 6)},
                         {"attempts", rows.Int(7)}});
    return Dump({{"matches", queue}});
}

// No lock is taken here. The rows come from Users().
std::string CLadder::UsersJson() {
    json users = json::array();
    for (const SUserRow& u : Users())
        users.push_back({{"name", u.name}, {"admin", u.admin}, {"suspended", u.suspended}, {"tokens", u.activeTokens}});
    return Dump({{"users", users}});
}

std::string CLadder::WorkersJson() {
    json workers = json::array();
    for (const SWorkerRow& w : Workers())
        workers.push_back({{"name", w.name},
                           {"lastSeen", w.lastSeen > 0 ? json(w.lastSeen) : json(nullptr)},
                           {"revoked", w.revoked}});
    return Dump({{"workers", workers}});
}

}  // namespace VK::Ladder

// The scheduler's side of the queue: a new pair of matches (both colour assignments, one
// map and seed) for the versions the scheduler chooses.
#include <cmath>
#include <limits>

#include "Ladder.h"
#include "Scheduler.h"

namespace VK::Ladder {

namespace {

// The bot name, hash and kind of one version, copied into each match row so a match carries its
// entrants' details from scheduling time.
struct SEntrantRow {
    std::string name, sha, kind;
};

SEntrantRow EntrantOf(CDatabase& db, int64_t version) {
    CStatement row = db.Prepare(
        "SELECT bots.name, versions.sha256, versions.kind FROM versions JOIN bots ON bots.id = versions.bot "
        "WHERE versions.id = ?1");
    if (!row.Bind(1, version).Step()) throw SDatabaseError("no version " + std::to_string(version));
    return {row.Text(0), row.Text(1), row.Text(2)};
}

}  // namespace

// Builds one candidate per active version whose bot and owner are not suspended. ChooseFocus picks
// version a and ChooseOpponent picks b, then a pair and its two rated matches are inserted.
// Returns false when ChooseFocus finds no focus, which ends Claim's search for work.
bool CLadder::SchedulePair() {
    std::vector<SCandidate> candidates;
    CStatement rows = db.Prepare(
        "SELECT versions.id, versions.pairs, ratings.rating, ratings.low, ratings.high FROM bots "
        "JOIN versions ON versions.id = bots.active JOIN users ON users.id = bots.owner "
        "LEFT JOIN ratings ON ratings.version = versions.id WHERE bots.suspended = 0 AND users.suspended = 0 ORDER BY "
        "versions.id");
    constexpr double unknown = std::numeric_limits<double>::infinity();
    while (rows.Step()) {
        SCandidate c;
        c.version = rows.Int(0);
        c.pairs = rows.Int(1);
        // An unrated version gets rating 0 and, below, an infinite width, which marks its rating
        // as unknown to the choosers.
        c.rating = rows.IsNull(2) ? 0 : rows.Real(2);
        // Width is high minus low: low 1400 and high 1600 give 200. A missing bound gives
        // infinity.
        c.width = rows.IsNull(3) || rows.IsNull(4) ? unknown : rows.Real(4) - rows.Real(3);
        candidates.push_back(c);
    }
    // Pairs still in play count as played: the next choice does not pile onto one version.
    CStatement open = db.Prepare("SELECT a, b FROM pairs WHERE settled = 0");
    // Each unsettled pair adds one to both its versions. A version in two open pairs with ten in
    // versions.pairs enters with 12.
    while (open.Step())
        for (SCandidate& c : candidates)
            if (c.version == open.Int(0) || c.version == open.Int(1)) ++c.pairs;
    const auto focus = ChooseFocus(candidates, settings.placementPairs);
    if (!focus) return false;
    const int64_t a = candidates[*focus].version;
    std::map<int64_t, int64_t> met;
    // pair_results keeps each couple once with the lower id as a, so both columns are searched and
    // the other version's pair counts are summed into met.
    CStatement meetings = db.Prepare(
        "SELECT a, b, pairs FROM pair_results WHERE a = ?1 UNION ALL "
        "SELECT a, b, pairs FROM pair_results WHERE b = ?1");
    meetings.Bind(1, a);
    while (meetings.Step()) met[meetings.Int(0) == a ? meetings.Int(1) : meetings.Int(0)] += meetings.Int(2);
    const int64_t b = candidates[ChooseOpponent(candidates, *focus, met, random)].version;

    // Picks a map uniformly from settings.maps. Unless both seed bounds are 0, the seed is drawn
    // from firstSeed to lastSeed inclusive; both 0 means any 32-bit seed.
    const std::string& map = settings.maps[std::uniform_int_distribution<size_t>(0, settings.maps.size() - 1)(random)];
    const bool anySeed = settings.firstSeed == 0 && settings.lastSeed == 0;
    const auto seed = anySeed ? static_cast<uint32_t>(random())
                              : std::uniform_int_distribution<uint32_t>(settings.firstSeed, settings.lastSeed)(random);
    db.Prepare("INSERT INTO pairs(a, b, map, seed, rules, created) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .Bind(1, a)
        .Bind(2, b)
        .Bind(3, map)
        .Bind(4, static_cast<int64_t>(seed))
        .Bind(5, settings.rules)
        .Bind(6, Now())
        .Run();
    const int64_t pair = db.LastInsertId();
    const SEntrantRow first = EntrantOf(db, a), second = EntrantOf(db, b);
    // Slot 0 has a as blue and slot 1 has b, inserted in that order, so by id a's blue match comes
    // first as PairPoints and SettlePair expect. Each match copies the current limits from
    // settings.
    for (int slot = 0; slot < 2; ++slot) {
        const SEntrantRow& blue = slot == 0 ? first : second;
        const SEntrantRow& red = slot == 0 ? second : first;
        db.Prepare(
              "INSERT INTO matches(kind, pair, blue, red, blue_name, blue_sha, blue_kind, red_name, red_sha, red_kind, "
              "map, seed, "
              "rules, cycle_limit, team_size, bot_time_limit, bot_memory_limit, match_timeout, created) "
              "VALUES ('rated', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)")
            .Bind(1, pair)
            .Bind(2, slot == 0 ? a : b)
            .Bind(3, slot == 0 ? b : a)
            .Bind(4, blue.name)
            .Bind(5, blue.sha)
            .Bind(6, blue.kind)
            .Bind(7, red.name)
            .Bind(8, red.sha)
            .Bind(9, red.kind)
            .Bind(10, map)
            .Bind(11, static_cast<int64_t>(seed))
            .Bind(12, settings.rules)
            .Bind(13, settings.cycleLimit)
            .Bind(14, settings.teamSize)
            .Bind(15, settings.botTimeLimit)
            .Bind(16, settings.botMemoryLimit)
            .Bind(17, settings.matchTimeout)
            .Bind(18, Now())
            .Run();
    }
    return true;
}

}  // namespace VK::Ladder

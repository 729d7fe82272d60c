// What only the web pages read: lists of bots, the ladder's last rating steps, the upload
// rate, a viewer's sides of a match.
#include "Ladder.h"

namespace VK::Ladder {

// Binding a null owner makes "?1 IS NULL" true, so every bot is listed. The LEFT JOIN keeps bots
// without an active version, whose active number is then none. The latest status is that of the
// highest version number, or "" for a bot with no versions.
std::vector<SBotRow> CLadder::Bots(std::optional<int64_t> owner) {
    std::lock_guard hold(lock);
    CStatement rows = db.Prepare(
        "SELECT bots.name, users.name, bots.suspended, active.number, "
        "(SELECT count(*) FROM versions WHERE versions.bot = bots.id), "
        "(SELECT status FROM versions WHERE versions.bot = bots.id ORDER BY number DESC LIMIT 1) "
        "FROM bots JOIN users ON users.id = bots.owner LEFT JOIN versions active ON active.id = bots.active "
        "WHERE ?1 IS NULL OR bots.owner = ?1 ORDER BY bots.name");
    rows.Bind(1, owner);
    std::vector<SBotRow> bots;
    while (rows.Step())
        bots.push_back({rows.Text(0), rows.Text(1), rows.Int(2) != 0, rows.OptionalInt(3), rows.Int(4),
                        rows.IsNull(5) ? "" : rows.Text(5)});
    return bots;
}

// Takes the active version's newest and second-newest history ratings by id, e.g. 1500 then 1520
// gives a change of +20 at the newest point's time. A version with fewer than two points is left
// out.
std::vector<std::pair<std::string, SRatingStep>> CLadder::LastRatingSteps() {
    std::lock_guard hold(lock);
    CStatement rows = db.Prepare(
        "SELECT bots.name, "
        "(SELECT rating FROM rating_history h WHERE h.version = bots.active ORDER BY id DESC LIMIT 1), "
        "(SELECT rating FROM rating_history h WHERE h.version = bots.active ORDER BY id DESC LIMIT 1 OFFSET 1), "
        "(SELECT at FROM rating_history h WHERE h.version = bots.active ORDER BY id DESC LIMIT 1) "
        "FROM bots WHERE bots.active IS NOT NULL");
    std::vector<std::pair<std::string, SRatingStep>> steps;
    while (rows.Step())
        if (!rows.IsNull(1) && !rows.IsNull(2))
            steps.push_back({rows.Text(0), {rows.Real(1) - rows.Real(2), rows.Real(3)}});
    return steps;
}

int64_t CLadder::UploadsSince(int64_t user, double since) {
    std::lock_guard hold(lock);
    // Counts versions across all of the user's bots created at or after `since`, so uploads to
    // several bots share one limit.
    CStatement count = db.Prepare(
        "SELECT count(*) FROM versions JOIN bots ON bots.id = versions.bot WHERE bots.owner = ?1 AND "
        "versions.created >= ?2");
    count.Bind(1, user).Bind(2, since).Step();
    return count.Int(0);
}

SSidesOwned CLadder::SidesOwned(int64_t match, const SPrincipal& viewer) {
    std::lock_guard hold(lock);
    CStatement row = db.Prepare("SELECT blue, red FROM matches WHERE id = ?1");
    // An unknown match owns neither side.
    if (!row.Bind(1, match).Step()) return {};
    const std::optional<int64_t> blue = row.OptionalInt(0), red = row.OptionalInt(1);
    return {OwnsVersion(viewer, blue), OwnsVersion(viewer, red)};
}

}  // namespace VK::Ladder

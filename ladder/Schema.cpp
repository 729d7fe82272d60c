#include "Schema.h"

#include <string>

namespace VK::Ladder {

namespace {

// migrations[v] takes a database from version v to v + 1. Only ever append.
const char* const migrations[] = {
    // 0 -> 1: the first schema.
    R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, admin INTEGER NOT NULL DEFAULT 0,
    suspended INTEGER NOT NULL DEFAULT 0, created REAL NOT NULL);
CREATE TABLE workers(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, created REAL NOT NULL, last_seen REAL);
CREATE TABLE tokens(hash TEXT PRIMARY KEY, kind TEXT NOT NULL CHECK (kind IN ('user', 'worker')),
    subject INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0, created REAL NOT NULL) WITHOUT ROWID;
CREATE TABLE sessions(hash TEXT PRIMARY KEY, user INTEGER NOT NULL REFERENCES users(id), csrf TEXT NOT NULL,
    expires REAL NOT NULL) WITHOUT ROWID;
CREATE TABLE bots(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, owner INTEGER NOT NULL REFERENCES users(id),
    suspended INTEGER NOT NULL DEFAULT 0, active INTEGER, created REAL NOT NULL);
CREATE TABLE versions(id INTEGER PRIMARY KEY, bot INTEGER NOT NULL REFERENCES bots(id), number INTEGER NOT NULL,
    sha256 TEXT NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('so', 'py')), size INTEGER NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('qualifying', 'active', 'retired', 'rejected')),
    reason TEXT NOT NULL DEFAULT '', qualification INTEGER, pairs INTEGER NOT NULL DEFAULT 0, created REAL NOT NULL,
    UNIQUE (bot, sha256), UNIQUE (bot, number));
CREATE TABLE pairs(id INTEGER PRIMARY KEY, a INTEGER NOT NULL REFERENCES versions(id),
    b INTEGER NOT NULL REFERENCES versions(id), map TEXT NOT NULL, seed INTEGER NOT NULL, rules TEXT NOT NULL,
    settled INTEGER NOT NULL DEFAULT 0, counted INTEGER NOT NULL DEFAULT 0, repeats INTEGER,
    created REAL NOT NULL, settled_at REAL);
CREATE TABLE matches(id INTEGER PRIMARY KEY, kind TEXT NOT NULL CHECK (kind IN ('qualify', 'rated')),
    pair INTEGER REFERENCES pairs(id), blue INTEGER REFERENCES versions(id), red INTEGER REFERENCES versions(id),
    blue_name TEXT NOT NULL, blue_sha TEXT NOT NULL, blue_kind TEXT NOT NULL,
    red_name TEXT NOT NULL, red_sha TEXT NOT NULL, red_kind TEXT NOT NULL,
    map TEXT NOT NULL, seed INTEGER NOT NULL, rules TEXT NOT NULL, cycle_limit INTEGER NOT NULL,
    team_size INTEGER NOT NULL, bot_time_limit INTEGER NOT NULL, bot_memory_limit INTEGER NOT NULL,
    match_timeout INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'leased', 'settled')),
    lease TEXT, worker INTEGER REFERENCES workers(id), lease_expires REAL, attempts INTEGER NOT NULL DEFAULT 0,
    result TEXT, failure TEXT, culprit TEXT, forfeit TEXT, forfeit_reason TEXT, fingerprint TEXT,
    cycles INTEGER, seconds REAL, replay TEXT, replay_full TEXT, blue_log TEXT, red_log TEXT,
    created REAL NOT NULL, settled_at REAL);
CREATE INDEX matches_queue ON matches(status, kind, id);
CREATE INDEX matches_blue ON matches(blue, id);
CREATE INDEX matches_red ON matches(red, id);
CREATE INDEX matches_pair ON matches(pair);
CREATE TABLE pair_results(a INTEGER NOT NULL, b INTEGER NOT NULL, wins REAL NOT NULL DEFAULT 0,
    ties REAL NOT NULL DEFAULT 0, losses REAL NOT NULL DEFAULT 0, pairs INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (a, b)) WITHOUT ROWID;
CREATE INDEX pair_results_b ON pair_results(b);
CREATE INDEX pairs_open ON pairs(settled);
CREATE TABLE pair_keys(key TEXT PRIMARY KEY, pair INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE ratings(version INTEGER PRIMARY KEY REFERENCES versions(id), rating REAL NOT NULL,
    low REAL, high REAL, pairs INTEGER NOT NULL DEFAULT 0, updated REAL NOT NULL);
CREATE TABLE rating_history(id INTEGER PRIMARY KEY, version INTEGER NOT NULL REFERENCES versions(id),
    at REAL NOT NULL, rating REAL NOT NULL, low REAL, high REAL, pairs INTEGER NOT NULL);
CREATE INDEX rating_history_version ON rating_history(version, id);
)sql",
};

// The element count of the array; each entry is one migration step.
constexpr int migrationCount = static_cast<int>(sizeof migrations / sizeof migrations[0]);
static_assert(migrationCount == schemaVersion);

}  // namespace

// user_version is 0 in a fresh file, which makes an empty database start at migrations[0].
int SchemaVersionOf(CDatabase& db) {
    CStatement statement = db.Prepare("PRAGMA user_version");
    statement.Step();
    return static_cast<int>(statement.Int(0));
}

void Migrate(CDatabase& db) {
    for (;;) {
        CTransaction transaction(db);
        // The version is read inside the step's transaction, so the script applied is the one for
        // the version this transaction sees.
        const int version = SchemaVersionOf(db);
        // Returning here commits nothing, but nothing was changed in this pass.
        if (version == schemaVersion) return;
        // user_version can hold any integer, so a negative value is rejected as well. Steps
        // committed in earlier passes stay applied when this throws.
        if (version < 0 || version > schemaVersion)
            throw SDatabaseError("the database has schema version " + std::to_string(version) +
                                 "; this program knows " + std::to_string(schemaVersion) + " at most");
        // E.g. a new file reads 0, runs migrations[0], sets 1 and commits; the next pass reads 1,
        // which equals schemaVersion, and returns.
        db.Execute(migrations[version]);
        // The number is spliced into the text, and it is only ever this integer.
        db.Execute("PRAGMA user_version = " + std::to_string(version + 1));
        transaction.Commit();
    }
}

}  // namespace VK::Ladder

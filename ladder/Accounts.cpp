// Users, worker tokens and sessions. A token is shown once, when it is made; only its
// SHA-256 is kept, so a copy of the database gives no one a way in.
#include <chrono>

#include "Crypto.h"
#include "FileWrite.h"
#include "Ladder.h"
#include "Names.h"
#include "Schema.h"

namespace VK::Ladder {

namespace fs = std::filesystem;

namespace {

constexpr const char* tokenPrefix = "vkl_";
constexpr double sessionSeconds = 7 * 24 * 3600;

std::string NewToken() { return tokenPrefix + RandomHex(32); }

double SystemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

CLadder::CLadder(const fs::path& folder, const fs::path& arena, SSettings settings, std::function<double()> clock)
    : folder(folder),
      arena(arena),
      settings(std::move(settings)),
      clock(clock ? std::move(clock) : SystemSeconds),
      db(folder / "ladder.db"),
      blobs(folder / "blobs"),
      random(std::random_device{}()) {
    Migrate(db);
    // The qualification's opponent is a version of nobody's: the starter bot, by hash.
    std::string error;
    const auto starter = ReadFileBounded(arena / "Bots" / "starter-1.so", 64 << 20);
    if (!starter) throw SDatabaseError("no starter bot at " + (arena / "Bots" / "starter-1.so").string());
    const auto stored = blobs.Put(*starter, error);
    if (!stored) throw SDatabaseError(error);
    starterSha = *stored;
}

CLadder::~CLadder() = default;

std::optional<std::string> CLadder::AddUser(const std::string& name, bool admin, std::string& error) {
    if (!IsValidName(name)) return error = "a user name is 1 to 32 of A-Z a-z 0-9 _ -", std::nullopt;
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    CStatement exists = db.Prepare("SELECT 1 FROM users WHERE name = ?1");
    if (exists.Bind(1, name).Step()) return error = "user " + name + " exists", std::nullopt;
    db.Prepare("INSERT INTO users(name, admin, created) VALUES (?1, ?2, ?3)")
        .Bind(1, name)
        .Bind(2, admin ? 1 : 0)
        .Bind(3, Now())
        .Run();
    const int64_t id = db.LastInsertId();
    const std::string token = NewToken();
    db.Prepare("INSERT INTO tokens(hash, kind, subject, created) VALUES (?1, 'user', ?2, ?3)")
        .Bind(1, Sha256Hex(token))
        .Bind(2, id)
        .Bind(3, Now())
        .Run();
    transaction.Commit();
    return token;
}

std::optional<std::string> CLadder::AddWorker(const std::string& name, std::string& error) {
    if (!IsValidName(name)) return error = "a worker name is 1 to 32 of A-Z a-z 0-9 _ -", std::nullopt;
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    CStatement exists = db.Prepare("SELECT 1 FROM workers WHERE name = ?1");
    if (exists.Bind(1, name).Step()) return error = "worker " + name + " exists", std::nullopt;
    db.Prepare("INSERT INTO workers(name, created) VALUES (?1, ?2)").Bind(1, name).Bind(2, Now()).Run();
    const int64_t id = db.LastInsertId();
    const std::string token = NewToken();
    db.Prepare("INSERT INTO tokens(hash, kind, subject, created) VALUES (?1, 'worker', ?2, ?3)")
        .Bind(1, Sha256Hex(token))
        .Bind(2, id)
        .Bind(3, Now())
        .Run();
    transaction.Commit();
    return token;
}

SPrincipal CLadder::LocalWorker() {
    std::lock_guard hold(lock);
    db.Prepare("INSERT INTO workers(name, created) VALUES ('(local)', ?1) ON CONFLICT(name) DO NOTHING")
        .Bind(1, Now())
        .Run();
    CStatement row = db.Prepare("SELECT id FROM workers WHERE name = '(local)'");
    row.Step();
    SPrincipal worker;
    worker.kind = SPrincipal::EKind::Worker;
    worker.id = row.Int(0);
    worker.name = "(local)";
    return worker;
}

bool CLadder::RevokeUser(const std::string& name, std::string& error) {
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    CStatement user = db.Prepare("SELECT id FROM users WHERE name = ?1");
    if (!user.Bind(1, name).Step()) return error = "no user " + name, false;
    const int64_t id = user.Int(0);
    db.Prepare("UPDATE tokens SET revoked = 1 WHERE kind = 'user' AND subject = ?1").Bind(1, id).Run();
    db.Prepare("DELETE FROM sessions WHERE user = ?1").Bind(1, id).Run();
    transaction.Commit();
    return true;
}

bool CLadder::RevokeWorker(const std::string& name, std::string& error) {
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    CStatement worker = db.Prepare("SELECT id FROM workers WHERE name = ?1");
    if (!worker.Bind(1, name).Step()) return error = "no worker " + name, false;
    db.Prepare("UPDATE tokens SET revoked = 1 WHERE kind = 'worker' AND subject = ?1").Bind(1, worker.Int(0)).Run();
    transaction.Commit();
    return true;
}

std::vector<SUserRow> CLadder::Users() {
    std::lock_guard hold(lock);
    std::vector<SUserRow> users;
    CStatement rows = db.Prepare(
        "SELECT name, admin, suspended, (SELECT count(*) FROM tokens WHERE kind = 'user' AND subject = users.id AND "
        "revoked = 0) "
        "FROM users ORDER BY name");
    while (rows.Step()) users.push_back({rows.Text(0), rows.Int(1) != 0, rows.Int(2) != 0, rows.Int(3)});
    return users;
}

std::vector<SWorkerRow> CLadder::Workers() {
    std::lock_guard hold(lock);
    std::vector<SWorkerRow> workers;
    CStatement rows = db.Prepare(
        "SELECT name, coalesce(last_seen, 0), NOT EXISTS (SELECT 1 FROM tokens WHERE kind = 'worker' AND subject = "
        "workers.id "
        "AND revoked = 0) FROM workers ORDER BY name");
    while (rows.Step()) workers.push_back({rows.Text(0), rows.Real(1), rows.Int(2) != 0});
    return workers;
}

std::optional<SPrincipal> CLadder::PrincipalOfToken(const std::string& hash) {
    CStatement token = db.Prepare("SELECT hash, kind, subject FROM tokens WHERE hash = ?1 AND revoked = 0");
    if (!token.Bind(1, hash).Step() || !ConstantTimeEqual(token.Text(0), hash)) return std::nullopt;
    const bool worker = token.Text(1) == "worker";
    const int64_t subject = token.Int(2);
    SPrincipal principal;
    principal.id = subject;
    if (worker) {
        CStatement row = db.Prepare("SELECT name FROM workers WHERE id = ?1");
        if (!row.Bind(1, subject).Step()) return std::nullopt;
        principal.kind = SPrincipal::EKind::Worker;
        principal.name = row.Text(0);
        return principal;
    }
    CStatement row = db.Prepare("SELECT name, admin, suspended FROM users WHERE id = ?1");
    if (!row.Bind(1, subject).Step() || row.Int(2) != 0) return std::nullopt;  // a suspended user is locked out
    principal.name = row.Text(0);
    principal.admin = row.Int(1) != 0;
    return principal;
}

std::optional<SPrincipal> CLadder::Authenticate(const std::string& token) {
    if (token.size() > 128) return std::nullopt;
    const std::string hash = Sha256Hex(token);
    std::lock_guard hold(lock);
    return PrincipalOfToken(hash);
}

std::optional<std::pair<std::string, std::string>> CLadder::OpenSession(const std::string& token) {
    const auto principal = Authenticate(token);
    if (!principal || principal->kind != SPrincipal::EKind::User) return std::nullopt;
    const std::string cookie = RandomHex(32), csrf = RandomHex(16);
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    db.Prepare("DELETE FROM sessions WHERE expires < ?1").Bind(1, Now()).Run();
    db.Prepare("INSERT INTO sessions(hash, user, csrf, expires) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, Sha256Hex(cookie))
        .Bind(2, principal->id)
        .Bind(3, csrf)
        .Bind(4, Now() + sessionSeconds)
        .Run();
    transaction.Commit();
    return std::pair{cookie, csrf};
}

std::optional<std::pair<SPrincipal, std::string>> CLadder::SessionUser(const std::string& cookie) {
    if (cookie.size() > 128) return std::nullopt;
    const std::string hash = Sha256Hex(cookie);
    std::lock_guard hold(lock);
    CStatement session = db.Prepare(
        "SELECT sessions.hash, users.id, users.name, users.admin, sessions.csrf FROM sessions JOIN users ON users.id = "
        "sessions.user "
        "WHERE sessions.hash = ?1 AND sessions.expires >= ?2 AND users.suspended = 0");
    if (!session.Bind(1, hash).Bind(2, Now()).Step() || !ConstantTimeEqual(session.Text(0), hash)) return std::nullopt;
    SPrincipal user;
    user.id = session.Int(1);
    user.name = session.Text(2);
    user.admin = session.Int(3) != 0;
    return std::pair{user, session.Text(4)};
}

void CLadder::CloseSession(const std::string& cookie) {
    std::lock_guard hold(lock);
    db.Prepare("DELETE FROM sessions WHERE hash = ?1").Bind(1, Sha256Hex(cookie)).Run();
}

SStatus CLadder::SuspendBot(const std::string& name, bool suspended) {
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    db.Prepare("UPDATE bots SET suspended = ?2 WHERE name = ?1").Bind(1, name).Bind(2, suspended ? 1 : 0).Run();
    if (db.Changes() == 0) return {404, "no bot " + name};
    transaction.Commit();
    ladderCacheValid = false;
    return {};
}

SStatus CLadder::SuspendUser(const std::string& name, bool suspended) {
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    db.Prepare("UPDATE users SET suspended = ?2 WHERE name = ?1").Bind(1, name).Bind(2, suspended ? 1 : 0).Run();
    if (db.Changes() == 0) return {404, "no user " + name};
    if (suspended) {
        db.Prepare("DELETE FROM sessions WHERE user = (SELECT id FROM users WHERE name = ?1)").Bind(1, name).Run();
    }
    transaction.Commit();
    ladderCacheValid = false;
    return {};
}

}  // namespace VK::Ladder

/*
 * Turns SQLite's status codes into SDatabaseError exceptions around one connection. CDatabase
 * opens and configures the file and hands out CStatement objects that borrow its raw handle, so a
 * statement must be destroyed before its database. CTransaction runs BEGIN IMMEDIATE on the same
 * connection and rolls back on destruction unless Commit succeeded. A statement is bound, stepped
 * row by row or run to the end, then reset for reuse.
 */
#include "Database.h"

namespace VK::Ladder {

namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    // A null handle means SQLite could not even allocate the connection, so there is no message to
    // ask for.
    throw SDatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

CDatabase::CDatabase(const std::filesystem::path& file) {
    // NOMUTEX leaves the connection without SQLite's own locking, so one connection must not be
    // used by two threads at once.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here; the
        // destructor does not run for a constructor that throws.
        sqlite3_close(db);
        db = nullptr;
        throw SDatabaseError("cannot open " + file.string() + ": " + why);
    }
    // Another connection (the command line beside a running server) waits for the lock
    // rather than failing at once.
    sqlite3_busy_timeout(db, 10000);
    Execute("PRAGMA journal_mode=WAL");
    // FULL: a commit is on the disk before it is answered, so a settled match survives a
    // power cut as well as a kill.
    Execute("PRAGMA synchronous=FULL");
    Execute("PRAGMA foreign_keys=ON");
}

CDatabase::~CDatabase() { sqlite3_close_v2(db); }

void CDatabase::Execute(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw SDatabaseError(why);
    }
}

CStatement CDatabase::Prepare(std::string_view sql) { return CStatement(db, sql); }

int64_t CDatabase::LastInsertId() const { return sqlite3_last_insert_rowid(db); }

int CDatabase::Changes() const { return sqlite3_changes(db); }

CStatement::CStatement(sqlite3* db, std::string_view sql) : db(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        Fail(db, "prepare");
}

CStatement::~CStatement() { sqlite3_finalize(statement); }

CStatement& CStatement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(statement, index, value) != SQLITE_OK) Fail(db, "bind");
    return *this;
}

CStatement& CStatement::Bind(int index, double value) {
    if (sqlite3_bind_double(statement, index, value) != SQLITE_OK) Fail(db, "bind");
    return *this;
}

CStatement& CStatement::Bind(int index, std::string_view text) {
    if (sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        Fail(db, "bind");
    return *this;
}

CStatement& CStatement::BindNull(int index) {
    if (sqlite3_bind_null(statement, index) != SQLITE_OK) Fail(db, "bind");
    return *this;
}

CStatement& CStatement::BindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        Fail(db, "bind");
    return *this;
}

bool CStatement::Step() {
    const int status = sqlite3_step(statement);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    // Fail never returns, so no value is needed after it; a SQLITE_BUSY left after the busy
    // timeout also ends here.
    Fail(db, "step");
}

void CStatement::Run() {
    while (Step()) {
    }
    // Reset also clears the bindings, so the next use must bind every parameter again.
    Reset();
}

void CStatement::Reset() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

bool CStatement::IsNull(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }

int64_t CStatement::Int(int column) const { return sqlite3_column_int64(statement, column); }

double CStatement::Real(int column) const { return sqlite3_column_double(statement, column); }

std::string CStatement::Text(int column) const {
    // The blob accessor returns the raw bytes for text too, and it is called before the byte count
    // as SQLite requires; a NULL column gives an empty string.
    const auto* bytes = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

std::optional<int64_t> CStatement::OptionalInt(int column) const {
    if (IsNull(column)) return std::nullopt;
    return Int(column);
}

CTransaction::CTransaction(CDatabase& db) : db(db) { db.Execute("BEGIN IMMEDIATE"); }

CTransaction::~CTransaction() {
    if (done) return;
    try {
        db.Execute("ROLLBACK");
    } catch (const SDatabaseError&) {
        // A failed COMMIT may already have rolled back.
    }
}

void CTransaction::Commit() {
    db.Execute("COMMIT");
    // done is set only after COMMIT succeeded; if COMMIT throws, the destructor still tries a
    // ROLLBACK.
    done = true;
}

}  // namespace VK::Ladder

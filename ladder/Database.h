// A thin RAII layer over SQLite's C API: a connection, prepared statements with bound
// parameters (the only way values reach SQL), and transactions that roll back unless
// committed. Is not: the schema (Schema.h) nor any query of the ladder.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace VK::Ladder {

// Every SQLite failure is thrown as this; the service turns it into a refusal or a 500.
struct SDatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class CStatement;

class CDatabase {
public:
    // Opens (creating) the file in WAL mode with foreign keys on; throws when it cannot.
    explicit CDatabase(const std::filesystem::path& file);
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Runs SQL without parameters (schema statements, pragmas).
    void Execute(const std::string& sql);
    CStatement Prepare(std::string_view sql);
    int64_t LastInsertId() const;
    int Changes() const;
    sqlite3* Handle() const { return db; }

private:
    sqlite3* db = nullptr;
};

class CStatement {
public:
    CStatement(sqlite3* db, std::string_view sql);
    ~CStatement();
    CStatement(CStatement&& other) noexcept : db(other.db), statement(other.statement) { other.statement = nullptr; }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    // Parameters from 1, as ?1, ?2 ... in the SQL. Text and blobs are copied.
    CStatement& Bind(int index, int64_t value);
    CStatement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    CStatement& Bind(int index, double value);
    CStatement& Bind(int index, std::string_view text);
    CStatement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    CStatement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    CStatement& BindNull(int index);
    CStatement& BindBlob(int index, std::string_view bytes);
    template <class T>
    CStatement& Bind(int index, const std::optional<T>& value) {
        return value ? Bind(index, *value) : BindNull(index);
    }

    // Steps once: true while a row is there.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    void Reset();

    bool IsNull(int column) const;
    int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::optional<int64_t> OptionalInt(int column) const;

private:
    sqlite3* db;
    sqlite3_stmt* statement = nullptr;
};

// BEGIN IMMEDIATE on construction (the write lock is taken at once, so two writers never
// deadlock half way); ROLLBACK on destruction unless Commit() ran.
class CTransaction {
public:
    explicit CTransaction(CDatabase& db);
    ~CTransaction();
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;
    void Commit();

private:
    CDatabase& db;
    bool done = false;
};

}  // namespace VK::Ladder

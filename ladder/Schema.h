// The ladder's tables, and the migrations that bring a database of any earlier schema
// version (PRAGMA user_version; 0 is an empty file) up to the current one, each step in
// one transaction.
#pragma once

#include "Database.h"

namespace VK::Ladder {

constexpr int schemaVersion = 1;

// Migrates `db` to schemaVersion; throws SDatabaseError for a database newer than this
// program (it would misread it) or one that fails a step (left at its last whole step).
void Migrate(CDatabase& db);

int SchemaVersionOf(CDatabase& db);

}  // namespace VK::Ladder

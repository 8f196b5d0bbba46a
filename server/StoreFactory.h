#pragma once
// Which store a --db value names: a libpq URI (postgresql://user@host/dbname
// or postgres://...) opens PostgreSQL, anything else is a SQLite file path.

#include <memory>
#include <string>
#include <string_view>

#include "server/ScoreStore.h"

namespace wompel::server {

bool isPostgresUri(std::string_view db);

// Throws StoreError (with the password left out) when the database cannot be
// opened. maxConnections bounds a PostgreSQL store's connection pool.
std::shared_ptr<ScoreStore> openStore(const std::string& db, int maxConnections = 16);

// A postgresql:// value, opened by the PostgreSQL library the program links:
// the server program links PostgresStoreOpen.cpp (wompel_server_postgres), the
// game's embedded server PostgresMissing.cpp, which throws StoreError("PostgreSQL
// not available in this build"), so libpq stays out of the game.
std::shared_ptr<ScoreStore> openPostgresStore(const std::string& db, int maxConnections);

// The --db value fit for a log line or an error: a password in a URI
// (user:secret@ or password=...) is replaced by "***".
std::string describeDatabase(std::string_view db);

}  // namespace wompel::server

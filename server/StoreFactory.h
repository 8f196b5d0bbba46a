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

// The --db value fit for a log line or an error: a password in a URI
// (user:secret@ or password=...) is replaced by "***".
std::string describeDatabase(std::string_view db);

}  // namespace wompel::server

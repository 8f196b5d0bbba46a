// The server program's PostgreSQL stores (wompel_server_postgres).
#include "server/PgStore.h"
#include "server/StoreFactory.h"

namespace wompel::server {

std::shared_ptr<ScoreStore> openPostgresStore(const std::string& db, int maxConnections) {
  return std::make_shared<PgStore>(db, maxConnections);
}

}  // namespace wompel::server

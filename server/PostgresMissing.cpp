// The game's embedded server keeps its scores in SQLite and is built without libpq.
#include "server/StoreFactory.h"

namespace wompel::server {

std::shared_ptr<ScoreStore> openPostgresStore(const std::string&, int) {
  throw StoreError("PostgreSQL not available in this build");
}

}  // namespace wompel::server

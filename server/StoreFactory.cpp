/*
 * Tells the two backends apart by the prefix of the --db value alone and masks the password in a
 * value meant for display.
 */
#include "server/StoreFactory.h"

#include <regex>

#include "server/SqliteStore.h"

namespace wompel::server {

bool isPostgresUri(std::string_view db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

std::shared_ptr<ScoreStore> openStore(const std::string& db, int maxConnections) {
  if (isPostgresUri(db)) return openPostgresStore(db, maxConnections);
  return std::make_shared<SqliteStore>(db);
}

std::string describeDatabase(std::string_view db) {
  std::string s(db);
  if (!isPostgresUri(s)) return s;
  // user:password@ in the authority part.
  static const std::regex userinfo(R"(^(postgres(?:ql)?://[^:@/?]*):[^@/?]*@)");
  s = std::regex_replace(s, userinfo, "$1:***@");
  // password=... among the query parameters.
  static const std::regex query(R"(([?&]password=)[^&]*)", std::regex::icase);
  return std::regex_replace(s, query, "$1***");
}

}  // namespace wompel::server

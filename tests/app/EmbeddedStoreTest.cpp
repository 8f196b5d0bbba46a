// The game embeds the score server without libpq: a PostgreSQL database is
// refused with a clear error, a SQLite file opens as before.
#include <gtest/gtest.h>

#include "data/ScratchFolder.h"
#include "server/StoreFactory.h"

namespace wompel {
namespace {

TEST(EmbeddedStore, PostgresIsRefusedAndSqliteOpens) {
  try {
    server::openStore("postgresql://wompel@127.0.0.1/scores");
    FAIL() << "a PostgreSQL store opened in the game";
  } catch (const server::StoreError& e) {
    EXPECT_STREQ(e.what(), "PostgreSQL not available in this build");
  }
  testing::ScratchFolder dir;
  EXPECT_NE(server::openStore((dir.path() / "scores.db").string()), nullptr);
}

}  // namespace
}  // namespace wompel

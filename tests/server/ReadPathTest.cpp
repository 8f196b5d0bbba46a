// Reads beside writes: a read never waits for a write in progress, and a
// read that follows an answered write sees it, whichever connection asks.

#include <sqlite3.h>

#include <future>

#include "ServerFixture.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;

class ReadPath : public ServerTest {
 protected:
  json money(const Player& p) const {
    auto r = get("/api/v2/highscore/wompelcar/money", {{"nickname", p.nickname}});
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    return json::parse(r->body);
  }
  json ghost(const std::string& level, const Player& asker) const {
    auto r = get("/api/v2/highscore/wompelcar/ghost", {{"level", level}, {"asker", asker.nickname}});
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    return json::parse(r->body);
  }
};

// Another program holds the database's write lock, so the server's write (a
// 4 MiB ghost) waits inside its transaction; every read route still answers,
// with the state before that write, until the lock is let go.
TEST_F(ReadPath, ReadsAreAnsweredWhileAWriteWaitsForTheDatabase) {
  const Player writer = create("Schreiber");
  const Player reader = create("Leser");
  ASSERT_EQ(setMoney(writer, "500")->status, 200);
  ASSERT_EQ(setMoney(reader, "900")->status, 200);
  ASSERT_EQ(saveLevel(reader, 40, "Trier2", "[]LESER")->status, 200);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "scores.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  const std::string bigGhost(4u << 20, 'g');
  auto write = std::async(std::launch::async, [&] { return saveLevel(writer, 90, "Trier2", bigGhost); });
  auto moneyWrite = std::async(std::launch::async, [&] { return setMoney(writer, "7000"); });
  // Both writes are in their routes, held by the lock (a read that waited for
  // them would not be answered before the lock is let go, below).
  ASSERT_TRUE(test::eventually([&] { return server.requestsInProgress() == 2; }))
      << server.requestsInProgress() << " requests in progress";

  for (int i = 0; i < 20; ++i) {
    const json r = ranking(reader.nickname);
    ASSERT_EQ(r["ranks"].size(), 2u);
    EXPECT_EQ(r["ranks"][0]["nickname"], reader.nickname);
    EXPECT_EQ(r["me"]["rank"], "1");
    EXPECT_EQ(money(writer)["money"], "500");
    EXPECT_EQ(ghost("Trier2", writer)["ghost"], "[]LESER");
  }
  EXPECT_EQ(write.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the write finished while the lock was held";

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  const auto written = write.get();
  ASSERT_TRUE(written);
  EXPECT_EQ(written->status, 200) << written->body;
  const auto moneyWritten = moneyWrite.get();
  ASSERT_TRUE(moneyWritten);
  EXPECT_EQ(moneyWritten->status, 200) << moneyWritten->body;

  EXPECT_EQ(money(writer)["money"], "7000");
  EXPECT_EQ(ranking(reader.nickname)["me"]["rank"], "2");
  EXPECT_EQ(ghost("Trier2", reader)["ghost"], bigGhost);
}

// Each write goes over one connection, the read over a fresh one right after
// the write's reply: the read sees the value, the rank and the new run.
TEST_F(ReadPath, AnsweredWritesAreSeenByTheNextReadOnAnyConnection) {
  const Player a = create("Erste");
  const Player b = create("Zweite");
  ASSERT_EQ(setMoney(b, "1000")->status, 200);
  for (int i = 1; i <= 40; ++i) {
    const int value = 1000 + (i % 2 == 0 ? i : -i);
    const auto w = setMoney(a, std::to_string(value));
    ASSERT_TRUE(w);
    ASSERT_EQ(w->status, 200) << w->body;
    const json m = money(a);
    EXPECT_EQ(m["money"], std::to_string(value)) << "write " << i;
    EXPECT_EQ(m["rank"], value > 1000 ? "1" : "2") << "write " << i;
    const json r = ranking(b.nickname);
    ASSERT_EQ(r["ranks"].size(), 2u);
    EXPECT_EQ(r["ranks"][value > 1000 ? 0 : 1]["money"], std::to_string(value)) << "write " << i;

    const std::string run = "[]RUN" + std::to_string(i);
    ASSERT_EQ(saveLevel(a, 10 * i, "Trier2", run)->status, 200);
    EXPECT_EQ(ghost("Trier2", b)["ghost"], run) << "write " << i;
  }
}

}  // namespace
}  // namespace wompel::server::testing

#pragma once
// PostgreSQL backend on libpq, for several server instances on one database.
// The process keeps no state that another instance could disagree on: tie
// order comes from a database sequence, nickname clashes from unique
// constraints, ranks from a counted tree stored in the database itself, and
// the ranking version (what lets an instance keep its top 50) from a counter
// row that triggers on players bump in every writing transaction.
// Every write is one transaction, committed before the call returns.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/ScoreStore.h"

namespace wompel::server {

class PgStore final : public ScoreStore {
 public:
  // `uri` is a libpq connection string (postgresql://user@host/dbname).
  // Connects, creates or upgrades the schema and throws StoreError when the
  // database cannot be reached or holds a newer schema (left as it is).
  explicit PgStore(const std::string& uri, int maxConnections = 16);
  ~PgStore() override;
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;

  static int schemaVersion();
  bool sharedWithOtherServers() const override { return true; }

  std::optional<PlayerRow> findByNickname(std::string_view nickname) override;
  std::optional<PlayerRow> findByRankingKey(std::string_view key) override;
  std::optional<PlayerRow> createPlayer(std::string_view name, std::int64_t suffix,
                                        std::string_view nickname, std::string_view key,
                                        std::string_view secretHash) override;
  bool renamePlayer(std::int64_t id, std::string_view name, std::int64_t suffix,
                    std::string_view nickname, std::string_view key) override;
  PlayerRow setMoney(std::int64_t id, std::int64_t money) override;
  std::int64_t rankOf(std::int64_t id) override;
  std::vector<RankedRow> top(int count) override;
  RankingWindow rankingWindow(std::string_view requester, int count,
                              std::optional<std::uint64_t> knownVersion = std::nullopt) override;
  LevelBest saveLevelScore(std::int64_t playerId, std::string_view level, std::int64_t points,
                           std::string_view ghost,
                           bool verified = false) override;
  std::vector<LevelRun> bestRuns(std::string_view level, int count) override;
  std::vector<LevelRun> runsAbove(std::string_view level, std::int64_t points, std::int64_t excludePlayerId,
                                  int count) override;
  std::optional<std::int64_t> levelPoints(std::int64_t playerId, std::string_view level) override;
  std::optional<std::string> ghostOf(std::int64_t playerId, std::string_view level) override;
  RankingSlice rankingSlice(std::int64_t offset, int count, std::string_view nameSearch) override;
  std::vector<PlayerLevelBest> levelBestsOf(std::int64_t playerId) override;

  StoreCounts counts() override;
  std::vector<StoredPlayer> playersAfter(std::int64_t afterId, int limit) override;
  std::vector<StoredLevelScore> levelScoresAfter(std::int64_t afterPlayerId, std::string_view afterLevel,
                                                 int limit) override;
  void importRows(const std::vector<StoredPlayer>& players, const std::vector<StoredLevelScore>& scores) override;
  void finishImport() override;

  struct Conn;

 private:
  class Lease;
  std::unique_ptr<Conn> acquire();
  void release(std::unique_ptr<Conn> c, bool healthy);

  std::string uri_;
  int maxConnections_;
  std::mutex poolMutex_;
  std::condition_variable poolFree_;
  // Owned here, so that a constructor that throws (a newer schema) closes
  // the connection it has already put back.
  std::vector<std::unique_ptr<Conn>> idle_;
  int open_ = 0;
  // Connections given up as broken. A database that was away may come back
  // counting ranking versions anew (a replica promoted after an asynchronous
  // primary lost its last writes), so versions read before never count as current.
  std::atomic<std::uint64_t> lostConnections_{0};
};

}  // namespace wompel::server

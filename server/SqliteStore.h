#pragma once
// SQLite backend: one file in WAL mode, a schema upgraded step by step from
// the version stored in the file, and an in-memory rank index so that the
// rank of any player is a logarithmic lookup instead of a count over the table.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "server/ScoreStore.h"

struct sqlite3;

namespace wompel::server {

class SqliteStore final : public ScoreStore {
 public:
  // Creates the file and schema if needed. Throws StoreError for a file that
  // is no database or was written by a newer schema; the file is left as it is.
  explicit SqliteStore(const std::string& path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  static int schemaVersion();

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
  RankingSlice rankingSlice(std::int64_t offset, int count, std::string_view nameSearch) override;
  RankingWindow rankingWindow(std::string_view requester, int count,
                              std::optional<std::uint64_t> knownVersion = std::nullopt) override;
  LevelBest saveLevelScore(std::int64_t playerId, std::string_view level, std::int64_t points,
                           std::string_view ghost,
                           bool verified = false) override;
  std::vector<LevelRun> bestRuns(std::string_view level, int count) override;
  std::vector<LevelRun> runsAbove(std::string_view level, std::int64_t points, std::int64_t excludePlayerId,
                                  int count) override;
  std::optional<std::int64_t> levelPoints(std::int64_t playerId, std::string_view level) override;
  std::vector<PlayerLevelBest> levelBestsOf(std::int64_t playerId) override;
  std::optional<std::string> ghostOf(std::int64_t playerId, std::string_view level) override;

  StoreCounts counts() override;
  std::vector<StoredPlayer> playersAfter(std::int64_t afterId, int limit) override;
  std::vector<StoredLevelScore> levelScoresAfter(std::int64_t afterPlayerId, std::string_view afterLevel,
                                                 int limit) override;
  void importRows(const std::vector<StoredPlayer>& players, const std::vector<StoredLevelScore>& scores) override;
  void finishImport() override;
  bool readsNeverWait() const override { return true; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::mutex mutex_;
  std::atomic<std::uint64_t> version_{0};
};

}  // namespace wompel::server

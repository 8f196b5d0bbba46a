#pragma once
// Storage behind the score server. The service layer talks only to this
// interface, so another database can replace SQLite without touching routes.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wompel::server {

struct PlayerRow {
  std::int64_t id = 0;
  std::string name;      // as typed (transliterated by the client)
  std::int64_t suffix = 0;
  std::string nickname;  // name + "#" + suffix
  std::int64_t money = 0;
  std::int64_t moneySeq = 0;    // when the current value was reached; earlier wins ties
  std::string secretHash;       // empty: the player has no secret
};

struct RankedRow {
  std::string nickname;
  std::int64_t money = 0;
  std::int64_t rank = 0;
};

// One player's best run on a level; the ghost text is loaded on its own
// because it can be megabytes long.
struct LevelRun {
  std::int64_t playerId = 0;
  std::string nickname;
  std::int64_t points = 0;
};

struct LevelBest {
  std::int64_t points = 0;
  std::int64_t rank = 0;  // among all players' bests on that level
};

// Unique columns are full nickname and ranking key; the create and rename
// calls report a clash instead of throwing so the caller can pick another
// suffix. Everything else throws StoreError on a database failure.
class ScoreStore {
 public:
  virtual ~ScoreStore() = default;

  virtual std::optional<PlayerRow> findByNickname(std::string_view nickname) = 0;
  virtual std::optional<PlayerRow> findByRankingKey(std::string_view key) = 0;

  // nullopt when the nickname or the ranking key is taken.
  virtual std::optional<PlayerRow> createPlayer(std::string_view name, std::int64_t suffix,
                                                std::string_view nickname, std::string_view key,
                                                std::string_view secretHash) = 0;
  // false when the nickname or key belongs to another player.
  virtual bool renamePlayer(std::int64_t id, std::string_view name, std::int64_t suffix,
                            std::string_view nickname, std::string_view key) = 0;

  // Sets the player's ranking value; keeps its tie order when it is unchanged.
  virtual PlayerRow setMoney(std::int64_t id, std::int64_t money) = 0;
  virtual std::int64_t rankOf(std::int64_t id) = 0;
  virtual std::vector<RankedRow> top(int count) = 0;
  // Grows whenever anything that top() returns may have changed.
  virtual std::uint64_t rankingVersion() const = 0;

  // Keeps the better of the stored and the new run for (player, level).
  virtual LevelBest saveLevelScore(std::int64_t playerId, std::string_view level,
                                   std::int64_t points, std::string_view ghost) = 0;
  // Best first; equal points in the order they were reached.
  virtual std::vector<LevelRun> bestRuns(std::string_view level, int count) = 0;
  // Runs with more than `points`, not the player `excludePlayerId`'s, the
  // lowest first (equal points in the order they were reached).
  virtual std::vector<LevelRun> runsAbove(std::string_view level, std::int64_t points,
                                          std::int64_t excludePlayerId, int count) = 0;
  // The player's kept points on the level, if any.
  virtual std::optional<std::int64_t> levelPoints(std::int64_t playerId, std::string_view level) = 0;
  virtual std::optional<std::string> ghostOf(std::int64_t playerId, std::string_view level) = 0;

  // True when findByNickname, findByRankingKey, rankOf and top never wait
  // for a write in progress (nor for a network): the server then answers
  // the ranking and money routes on its event loops instead of a worker.
  virtual bool readsNeverWait() const { return false; }
};

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace wompel::server

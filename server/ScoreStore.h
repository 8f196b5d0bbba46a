#pragma once
// Storage behind the score server. The service layer talks only to this
// interface, so another database can replace SQLite without touching routes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wompel::server {

// Unix seconds now: the time stamps the stores keep with players and runs.
inline std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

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
  bool operator==(const RankedRow&) const = default;
};

// One player's best run on a level; the ghost text is loaded on its own
// because it can be megabytes long.
struct LevelRun {
  std::int64_t playerId = 0;
  std::string nickname;
  std::int64_t points = 0;
  std::int64_t savedAt = 0;  // Unix seconds when these points were reached; 0 for runs kept before that was stored
  bool verified = false;     // the server ran the race again from its inputs and it came out as uploaded
};

struct LevelBest {
  std::int64_t points = 0;
  std::int64_t rank = 0;  // among all players' bests on that level
};

// Whole rows, for copying one database into another (--copy-db).
struct StoredPlayer {
  PlayerRow row;
  std::string rankKey;
  std::int64_t createdAt = 0;
};
struct StoredLevelScore {
  std::string level;
  std::int64_t playerId = 0;
  std::int64_t points = 0;
  std::int64_t seq = 0;
  std::string ghost;
  bool verified = false;
};
// The top of the money ranking and the requester's own row, read together,
// with the ranking version they were read at. `topRead` is false when the
// caller's version was still current: `top` is then left empty.
struct RankingWindow {
  std::vector<RankedRow> top;
  std::optional<RankedRow> me;
  std::uint64_t version = 0;
  bool topRead = true;
};

struct StoreCounts {
  std::int64_t players = 0;
  std::int64_t levelScores = 0;
};

// One player's kept best on one level, for the player's web page.
struct PlayerLevelBest {
  std::string level;
  LevelBest best;
  std::int64_t savedAt = 0;
};

// A slice of the money ranking; `total` counts every row the slice was cut from.
struct RankingSlice {
  std::vector<RankedRow> rows;
  std::int64_t total = 0;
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
  // Ranking rows from place offset + 1 on. With a non-empty `nameSearch`
  // only players whose typed name (the part before "#") contains it, ASCII
  // letters compared without case; their ranks stay those of the whole ranking.
  virtual RankingSlice rankingSlice(std::int64_t offset, int count, std::string_view nameSearch) = 0;
  // top(count) and the requester (an exact nickname before a ranking key)
  // with its rank. The version grows with every write that may change what
  // top() returns, and two windows with equal versions have equal tops, also
  // when two server instances on one database read them; with `knownVersion`
  // equal to the current one the top is not read again. A backend over the
  // network answers it in one round trip.
  virtual RankingWindow rankingWindow(std::string_view requester, int count,
                                      std::optional<std::uint64_t> knownVersion = std::nullopt) = 0;

  // Keeps the better of the stored and the new run for (player, level): a
  // verified run over an unverified one, else the one with more points.
  virtual LevelBest saveLevelScore(std::int64_t playerId, std::string_view level,
                                   std::int64_t points, std::string_view ghost, bool verified = false) = 0;
  // Best first; equal points in the order they were reached.
  virtual std::vector<LevelRun> bestRuns(std::string_view level, int count) = 0;
  // Runs with more than `points`, not the player `excludePlayerId`'s, the
  // lowest first (equal points in the order they were reached).
  virtual std::vector<LevelRun> runsAbove(std::string_view level, std::int64_t points,
                                          std::int64_t excludePlayerId, int count) = 0;
  // The player's kept points on the level, if any.
  virtual std::optional<std::int64_t> levelPoints(std::int64_t playerId, std::string_view level) = 0;
  // Every level the player has a kept run on, in level name order.
  virtual std::vector<PlayerLevelBest> levelBestsOf(std::int64_t playerId) = 0;
  virtual std::optional<std::string> ghostOf(std::int64_t playerId, std::string_view level) = 0;

  // Copying: rows are read in pages (players by id, level scores by player
  // and level) and written with their ids and sequence numbers unchanged, so
  // tie order and references survive. importRows writes one page in one
  // transaction; finishImport moves the store's own counters past the rows.
  virtual StoreCounts counts() = 0;
  virtual std::vector<StoredPlayer> playersAfter(std::int64_t afterId, int limit) = 0;
  virtual std::vector<StoredLevelScore> levelScoresAfter(std::int64_t afterPlayerId, std::string_view afterLevel,
                                                         int limit) = 0;
  virtual void importRows(const std::vector<StoredPlayer>& players,
                          const std::vector<StoredLevelScore>& scores) = 0;
  virtual void finishImport() = 0;

  // Other servers may write to the same database (what this one has seen
  // written is then not all there is).
  virtual bool sharedWithOtherServers() const { return false; }
  // True when findByNickname, findByRankingKey, rankOf and top never wait
  // for a write in progress (nor for a network): the server then answers
  // the ranking and money routes on its event loops instead of a worker.
  virtual bool readsNeverWait() const { return false; }
};

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace wompel::server

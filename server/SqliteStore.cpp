#include "server/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

namespace wompel::server {

namespace {

// Each entry upgrades the schema from version i to i + 1, inside one transaction.
const char* const kSqliteMigrations[] = {
    R"sql(
    CREATE TABLE players (
      id          INTEGER PRIMARY KEY,
      name        TEXT    NOT NULL,
      suffix      INTEGER NOT NULL,
      nickname    TEXT    NOT NULL UNIQUE,
      rank_key    TEXT    NOT NULL UNIQUE,
      money       INTEGER NOT NULL DEFAULT 0,
      money_seq   INTEGER NOT NULL,
      secret_hash TEXT    NOT NULL DEFAULT '',
      created_at  INTEGER NOT NULL
    );
    CREATE INDEX players_by_money ON players (money DESC, money_seq ASC);
    CREATE TABLE level_scores (
      level      TEXT    NOT NULL,
      player_id  INTEGER NOT NULL REFERENCES players (id) ON DELETE CASCADE,
      points     INTEGER NOT NULL,
      score_seq  INTEGER NOT NULL,
      ghost      TEXT    NOT NULL,
      UNIQUE (level, player_id)
    );
    CREATE INDEX level_scores_best ON level_scores (level, points DESC, score_seq ASC);
    )sql",
    // When a kept run was reached, for the web pages; older runs show no date.
    R"sql(
    ALTER TABLE level_scores ADD COLUMN saved_at INTEGER NOT NULL DEFAULT 0;
    CREATE INDEX level_scores_by_player ON level_scores (player_id);
    )sql",
    // The name search of the public pages answered from an index: three
    // letters or more by their trigrams, one or two as the start of a name.
    R"sql(
    CREATE VIRTUAL TABLE player_names USING fts5(name, content='players', content_rowid='id', tokenize='trigram');
    CREATE TRIGGER player_names_insert AFTER INSERT ON players BEGIN
      INSERT INTO player_names (rowid, name) VALUES (new.id, new.name);
    END;
    CREATE TRIGGER player_names_delete AFTER DELETE ON players BEGIN
      INSERT INTO player_names (player_names, rowid, name) VALUES ('delete', old.id, old.name);
    END;
    CREATE TRIGGER player_names_rename AFTER UPDATE OF name ON players BEGIN
      INSERT INTO player_names (player_names, rowid, name) VALUES ('delete', old.id, old.name);
      INSERT INTO player_names (rowid, name) VALUES (new.id, new.name);
    END;
    INSERT INTO player_names (player_names) VALUES ('rebuild');
    CREATE INDEX players_by_name ON players (name COLLATE NOCASE);
    )sql",
    // Whether the server ran the race again from its inputs (runs kept before: no).
    R"sql(
    ALTER TABLE level_scores ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;
    )sql",
};

struct RankKey {
  std::int64_t money;
  std::int64_t seq;
};
struct RankLess {
  bool operator()(const RankKey& a, const RankKey& b) const {
    if (a.money != b.money) return a.money > b.money;
    return a.seq < b.seq;
  }
};
using RankTree = __gnu_pbds::tree<RankKey, __gnu_pbds::null_type, RankLess, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;

// A prepared statement that is reset and unbound whenever a use ends.
class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
      throw StoreError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db));
    }
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(Stmt&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept {
    std::swap(db_, o.db_);
    std::swap(stmt_, o.stmt_);
    return *this;
  }

  class Use {
   public:
    explicit Use(Stmt& s) : s_(s) {}
    ~Use() {
      sqlite3_reset(s_.stmt_);
      sqlite3_clear_bindings(s_.stmt_);
    }
    Use& bind(int i, std::int64_t v) {
      check(sqlite3_bind_int64(s_.stmt_, i, v));
      return *this;
    }
    Use& bind(int i, std::string_view v) {
      check(sqlite3_bind_text64(s_.stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
      return *this;
    }
    // true while there is a row; throws on errors.
    bool step() {
      const int rc = sqlite3_step(s_.stmt_);
      if (rc == SQLITE_ROW) return true;
      if (rc == SQLITE_DONE) return false;
      if (rc == SQLITE_CONSTRAINT) throw Constraint{};
      throw StoreError(std::string("database error: ") + sqlite3_errmsg(s_.db_));
    }
    void run() {
      while (step()) {
      }
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(s_.stmt_, col); }
    std::string text(int col) const {
      const auto* p = sqlite3_column_text(s_.stmt_, col);
      return p ? std::string(reinterpret_cast<const char*>(p),
                             static_cast<std::size_t>(sqlite3_column_bytes(s_.stmt_, col)))
               : std::string();
    }

   private:
    void check(int rc) {
      if (rc != SQLITE_OK) throw StoreError(std::string("bind failed: ") + sqlite3_errmsg(s_.db_));
    }
    Stmt& s_;
  };

  struct Constraint {};

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw StoreError("database error: " + msg);
  }
}

std::int64_t queryInt(sqlite3* db, const char* sql) {
  Stmt s(db, sql);
  Stmt::Use u(s);
  return u.step() ? u.integer(0) : 0;
}

constexpr const char* kSqlitePlayerColumns =
    "id, name, suffix, nickname, money, money_seq, secret_hash FROM players ";

PlayerRow readPlayer(const Stmt::Use& u) {
  PlayerRow r;
  r.id = u.integer(0);
  r.name = u.text(1);
  r.suffix = u.integer(2);
  r.nickname = u.text(3);
  r.money = u.integer(4);
  r.moneySeq = u.integer(5);
  r.secretHash = u.text(6);
  return r;
}

}  // namespace

// Copies the WAL back into the database file on its own thread and
// connection. SQLite would otherwise do it inside the commit that crosses the
// threshold, and that request (typically a multi-MiB ghost upload) would wait
// for a second round of writes and syncs.
class Checkpointer {
 public:
  static constexpr std::int64_t kWalBytes = 2 << 20;  // a log this large asks for a checkpoint

  Checkpointer(const std::string& path, std::int64_t pageSize)
      : walPages_(static_cast<int>(std::max<std::int64_t>(1, kWalBytes / std::max<std::int64_t>(1, pageSize)))) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close_v2(db_);
      throw StoreError("cannot open database " + path + " for checkpoints: " + msg);
    }
    // A connection learns that the file is in WAL mode only when it first
    // reads it; until then a checkpoint call does nothing.
    sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    thread_ = std::thread([this] { run(); });
  }
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    sqlite3_close_v2(db_);
  }

  // Installed as the writer connection's WAL hook, which replaces SQLite's
  // automatic checkpoint.
  static int onCommit(void* self, sqlite3*, const char*, int walPages) {
    auto* me = static_cast<Checkpointer*>(self);
    if (walPages >= me->walPages_) me->request();
    return SQLITE_OK;
  }

 private:
  void request() {
    {
      std::lock_guard lock(mutex_);
      pending_ = true;
    }
    wake_.notify_one();
  }
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stop_ || pending_; });
      if (stop_) return;
      pending_ = false;
      lock.unlock();
      // Passive: never blocks the writer; what it cannot copy now is copied next time.
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  }

  const int walPages_;  // kWalBytes in pages
  sqlite3* db_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false, stop_ = false;
};

constexpr const char* kTopRowsSql =
    "SELECT nickname, money FROM players INDEXED BY players_by_money "
    "ORDER BY money DESC, money_seq ASC LIMIT ?1";
constexpr const char* kLevelGetSql =
    "SELECT points, score_seq, verified FROM level_scores WHERE level = ?1 AND player_id = ?2";
constexpr const char* kLevelBestSql =
    "SELECT s.player_id, p.nickname, s.points, s.saved_at, s.verified FROM level_scores s "
    "JOIN players p ON p.id = s.player_id WHERE s.level = ?1 "
    "ORDER BY s.points DESC, s.score_seq ASC LIMIT ?2";
constexpr const char* kLevelGhostSql = "SELECT ghost FROM level_scores WHERE level = ?2 AND player_id = ?1";
constexpr const char* kLevelAboveSql =
    "SELECT s.player_id, p.nickname, s.points, s.saved_at, s.verified FROM level_scores s "
    "JOIN players p ON p.id = s.player_id WHERE s.level = ?1 AND s.points > ?2 "
    "AND s.player_id <> ?3 ORDER BY s.points ASC, s.score_seq ASC LIMIT ?4";

constexpr const char* kLevelRankSql =
    "SELECT count(*) FROM level_scores WHERE level = ?1 AND "
    "(points > ?2 OR (points = ?2 AND score_seq < ?3))";

// Up to this many matches a search sorts them; beyond it walks the ranking.
constexpr std::int64_t kSortedMatches = 2000;

std::size_t utf8Length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string playerQuery(std::string_view where) {
  std::string sql = "SELECT ";
  sql += kSqlitePlayerColumns;
  sql += where;
  return sql;
}

// A read-only connection of its own for the read calls. In WAL mode a read
// sees the last commit and never waits for the writer (its lock, its disk
// sync), so reads go on while a large write is being synced.
struct ReadConnection {
  sqlite3* db = nullptr;
  Stmt topRows, levelGet, levelBest, levelGhost, levelAbove;
  // The web pages' reads: a ranking page, the name search, a player's bests.
  Stmt rankingPage, nameMatchCount, nameMatchByRank, nameMatchSorted, namePrefixCount, namePrefixPage;
  Stmt playerBests, levelRank;

  explicit ReadConnection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      const std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close_v2(db);
      throw StoreError("cannot open database " + path + " for reading: " + msg);
    }
    // Only while a checkpoint restarts the log or a crashed writer's log is recovered.
    sqlite3_busy_timeout(db, 5000);
    try {
      // The pages stay valid from one read to the next until a write lands,
      // so a larger cache saves a file read for most lookups of a big table.
      exec(db, "PRAGMA cache_size = -16384");
      topRows = Stmt(db, kTopRowsSql);
      levelGet = Stmt(db, kLevelGetSql);
      levelBest = Stmt(db, kLevelBestSql);
      levelGhost = Stmt(db, kLevelGhostSql);
      levelAbove = Stmt(db, kLevelAboveSql);
      // From a known row on (found in the rank tree) instead of an OFFSET that
      // would step over every row before it.
      rankingPage = Stmt(db,
                         "SELECT nickname, money FROM players INDEXED BY players_by_money "
                         "WHERE money <= ?2 AND NOT (money = ?2 AND money_seq < ?3) "
                         "ORDER BY money DESC, money_seq ASC LIMIT ?1");
      nameMatchCount = Stmt(db, "SELECT count(*) FROM player_names WHERE player_names MATCH ?1");
      // Many matches: walk the ranking and stop at the page. Few: sort just them.
      nameMatchByRank = Stmt(db,
                             "SELECT nickname, money, money_seq FROM players INDEXED BY players_by_money "
                             "WHERE id IN (SELECT rowid FROM player_names WHERE player_names MATCH ?3) "
                             "ORDER BY money DESC, money_seq ASC LIMIT ?1 OFFSET ?2");
      nameMatchSorted = Stmt(db,
                             "SELECT p.nickname, p.money, p.money_seq FROM player_names n "
                             "JOIN players p ON p.id = n.rowid WHERE player_names MATCH ?3 "
                             "ORDER BY p.money DESC, p.money_seq ASC LIMIT ?1 OFFSET ?2");
      namePrefixCount = Stmt(db,
                             "SELECT count(*) FROM players INDEXED BY players_by_name "
                             "WHERE name >= ?1 COLLATE NOCASE AND name < ?2 COLLATE NOCASE");
      namePrefixPage = Stmt(db,
                            "SELECT nickname, money, money_seq FROM players INDEXED BY players_by_name "
                            "WHERE name >= ?3 COLLATE NOCASE AND name < ?4 COLLATE NOCASE "
                            "ORDER BY money DESC, money_seq ASC LIMIT ?1 OFFSET ?2");
      playerBests = Stmt(db,
                         "SELECT level, points, score_seq, saved_at FROM level_scores WHERE player_id = ?1 "
                         "ORDER BY level");
      levelRank = Stmt(db, kLevelRankSql);
    } catch (...) {
      sqlite3_close_v2(db);  // the statements made so far are finalized after this
      throw;
    }
  }
  // close_v2 waits for the statements, which the members' destructors finalize next.
  ~ReadConnection() { sqlite3_close_v2(db); }
  ReadConnection(const ReadConnection&) = delete;
  ReadConnection& operator=(const ReadConnection&) = delete;
};

// Read connections in slots, each with its own lock. A thread starts at the
// slot its id hashes to, so the I/O threads and workers mostly keep one
// connection each and do not queue on one lock; a busy slot is passed over.
class ReadPool {
 public:
  static constexpr std::size_t kSlots = 16;

  explicit ReadPool(std::string path) : path_(std::move(path)) {}

  class Lease {
   public:
    Lease(std::unique_lock<std::mutex> lock, ReadConnection* c) : lock_(std::move(lock)), c_(c) {}
    ReadConnection* operator->() const { return c_; }

   private:
    std::unique_lock<std::mutex> lock_;
    ReadConnection* c_;
  };

  Lease take() {
    const std::size_t home = std::hash<std::thread::id>{}(std::this_thread::get_id()) % kSlots;
    for (std::size_t i = 0; i < kSlots; ++i) {
      Slot& slot = slots_[(home + i) % kSlots];
      std::unique_lock lock(slot.mutex, std::try_to_lock);
      if (lock.owns_lock()) return lease(slot, std::move(lock));
    }
    Slot& slot = slots_[home];  // every slot busy: wait for this thread's own
    return lease(slot, std::unique_lock(slot.mutex));
  }
  void closeAll() {
    for (Slot& slot : slots_) {
      std::lock_guard lock(slot.mutex);
      slot.connection.reset();
    }
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::unique_ptr<ReadConnection> connection;  // opened on first use
  };
  Lease lease(Slot& slot, std::unique_lock<std::mutex> lock) {
    if (!slot.connection) slot.connection = std::make_unique<ReadConnection>(path_);
    return Lease(std::move(lock), slot.connection.get());
  }
  const std::string path_;
  Slot slots_[kSlots];
};

struct SqliteStore::Impl {
  sqlite3* db = nullptr;
  // The writer connection; SqliteStore::mutex_ guards it and nextSeq.
  Stmt byId, insertPlayer, rename, updateMoney;
  Stmt levelGet, levelInsert, levelUpdate, levelRank;
  Stmt begin, commit, rollback;
  std::int64_t nextSeq = 1;

  // Every player's row and the rank index, loaded at start and updated
  // after each commit (before the write is answered), under a lock of their
  // own held only in memory: a player lookup or a rank is answered without
  // the database, and never waits for a write's disk sync. About 300 bytes
  // a player.
  struct CachedPlayer {
    PlayerRow row;
    std::string key;  // the ranking key
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using IdByText = std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>>;
  std::shared_mutex playersMutex;
  RankTree tree;
  std::unordered_map<std::int64_t, CachedPlayer> players;
  IdByText idByNickname, idByKey;

  std::unique_ptr<ReadPool> readers;
  std::unique_ptr<Checkpointer> checkpointer;

  // The checkpointer and the readers go first, so closing the writer, the
  // last connection, folds the WAL back. close_v2 waits for the statements,
  // which the members' destructors finalize next.
  ~Impl() {
    checkpointer.reset();
    if (readers) readers->closeAll();
    sqlite3_close_v2(db);
  }

  std::optional<PlayerRow> player(Stmt& s, auto value) {
    Stmt::Use u(s);
    u.bind(1, value);
    if (!u.step()) return std::nullopt;
    return readPlayer(u);
  }

  // Runs fn inside a write transaction; rolls back if it throws.
  template <typename Fn>
  auto transaction(Fn&& fn) {
    Stmt::Use(begin).run();
    try {
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        Stmt::Use(commit).run();
      } else {
        auto result = fn();
        Stmt::Use(commit).run();
        return result;
      }
    } catch (...) {
      try {
        Stmt::Use(rollback).run();
      } catch (...) {
      }
      throw;
    }
  }

  void migrate() {
    const int stored = static_cast<int>(queryInt(db, "PRAGMA user_version"));
    const int known = static_cast<int>(std::size(kSqliteMigrations));
    if (stored > known) {
      throw StoreError("database schema version " + std::to_string(stored) +
                       " is newer than this server knows (" + std::to_string(known) + ")");
    }
    for (int v = stored; v < known; ++v) {
      exec(db, "BEGIN IMMEDIATE");
      try {
        exec(db, kSqliteMigrations[v]);
        exec(db, ("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
        exec(db, "COMMIT");
      } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
  }

  // After rows were copied in behind the store's back (--copy-db).
  void loadPlayersAgain() {
    {
      std::unique_lock lock(playersMutex);
      players.clear();
      idByNickname.clear();
      idByKey.clear();
      tree.clear();
    }
    loadPlayers();
  }

  void loadPlayers() {
    Stmt all(db, "SELECT id, name, suffix, nickname, money, money_seq, secret_hash, rank_key FROM players");
    Stmt::Use u(all);
    while (u.step()) remember(readPlayer(u), u.text(7));
    nextSeq = 1 + std::max(queryInt(db, "SELECT coalesce(max(money_seq), 0) FROM players"),
                           queryInt(db, "SELECT coalesce(max(score_seq), 0) FROM level_scores"));
  }

  // Takes the row as committed, new or changed.
  void remember(PlayerRow row, std::string key) {
    std::unique_lock lock(playersMutex);
    const std::int64_t id = row.id;
    if (const auto it = players.find(id); it != players.end()) {
      tree.erase(RankKey{it->second.row.money, it->second.row.moneySeq});
      idByNickname.erase(it->second.row.nickname);
      idByKey.erase(it->second.key);
    }
    tree.insert(RankKey{row.money, row.moneySeq});
    idByNickname[row.nickname] = id;
    idByKey[key] = id;
    players[id] = CachedPlayer{std::move(row), std::move(key)};
  }

  std::optional<PlayerRow> cachedPlayer(const IdByText& index, std::string_view text) {
    std::shared_lock lock(playersMutex);
    const auto it = index.find(text);
    if (it == index.end()) return std::nullopt;
    return players.at(it->second).row;
  }
};

SqliteStore::SqliteStore(const std::string& path) : impl_(std::make_unique<Impl>()) {
  auto& d = *impl_;
  if (sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    throw StoreError("cannot open database " + path + ": " +
                     (d.db ? sqlite3_errmsg(d.db) : "out of memory"));
  }
  sqlite3_busy_timeout(d.db, 5000);
  try {
    // WAL lets a backup or inspection read while the server writes; FULL
    // makes every acknowledged write survive a power cut, not only a crash.
    Stmt wal(d.db, "PRAGMA journal_mode = WAL");
    std::string mode;
    {
      Stmt::Use u(wal);
      if (u.step()) mode = u.text(0);
    }
    if (mode != "wal") throw StoreError("cannot switch " + path + " to WAL mode (got '" + mode + "')");
    exec(d.db, "PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
    d.migrate();
    d.checkpointer = std::make_unique<Checkpointer>(path, queryInt(d.db, "PRAGMA page_size"));
    sqlite3_wal_hook(d.db, &Checkpointer::onCommit, d.checkpointer.get());
  } catch (const StoreError& e) {
    throw StoreError("cannot open database " + path + ": " + e.what());
  }

  d.begin = Stmt(d.db, "BEGIN IMMEDIATE");
  d.commit = Stmt(d.db, "COMMIT");
  d.rollback = Stmt(d.db, "ROLLBACK");
  d.byId = Stmt(d.db, playerQuery("WHERE id = ?1").c_str());
  d.insertPlayer = Stmt(d.db,
                        "INSERT INTO players (name, suffix, nickname, rank_key, money, money_seq, "
                        "secret_hash, created_at) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?7)");
  d.rename = Stmt(d.db, "UPDATE players SET name = ?2, suffix = ?3, nickname = ?4, rank_key = ?5 WHERE id = ?1");
  d.updateMoney = Stmt(d.db, "UPDATE players SET money = ?2, money_seq = ?3 WHERE id = ?1");
  d.levelGet = Stmt(d.db, kLevelGetSql);
  d.levelInsert = Stmt(d.db,
                       "INSERT INTO level_scores (level, player_id, points, score_seq, ghost, saved_at, verified) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  d.levelUpdate = Stmt(d.db,
                       "UPDATE level_scores SET points = ?3, score_seq = ?4, ghost = ?5, saved_at = ?6, verified = ?7 "
                       "WHERE level = ?1 AND player_id = ?2");
  d.levelRank = Stmt(d.db, kLevelRankSql);
  d.loadPlayers();
  d.readers = std::make_unique<ReadPool>(path);
  d.readers->take();  // a file that cannot be read fails here, not on the first request
}

SqliteStore::~SqliteStore() = default;

int SqliteStore::schemaVersion() { return static_cast<int>(std::size(kSqliteMigrations)); }

std::optional<PlayerRow> SqliteStore::findByNickname(std::string_view nickname) {
  return impl_->cachedPlayer(impl_->idByNickname, nickname);
}

std::optional<PlayerRow> SqliteStore::findByRankingKey(std::string_view key) {
  return impl_->cachedPlayer(impl_->idByKey, key);
}

std::optional<PlayerRow> SqliteStore::createPlayer(std::string_view name, std::int64_t suffix,
                                                   std::string_view nickname, std::string_view key,
                                                   std::string_view secretHash) {
  std::lock_guard lock(mutex_);
  auto& d = *impl_;
  const std::int64_t seq = d.nextSeq;
  try {
    d.transaction([&] {
      Stmt::Use u(d.insertPlayer);
      u.bind(1, name).bind(2, suffix).bind(3, nickname).bind(4, key).bind(5, seq);
      u.bind(6, secretHash).bind(7, nowSeconds());
      u.run();
    });
  } catch (const Stmt::Constraint&) {
    return std::nullopt;
  }
  ++d.nextSeq;
  const auto id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(d.db));
  auto row = d.player(d.byId, id);
  if (row) d.remember(*row, std::string(key));
  ++version_;
  return row;
}

bool SqliteStore::renamePlayer(std::int64_t id, std::string_view name, std::int64_t suffix,
                               std::string_view nickname, std::string_view key) {
  std::lock_guard lock(mutex_);
  auto& d = *impl_;
  try {
    d.transaction([&] {
      Stmt::Use u(d.rename);
      u.bind(1, id).bind(2, name).bind(3, suffix).bind(4, nickname).bind(5, key);
      u.run();
    });
  } catch (const Stmt::Constraint&) {
    return false;
  }
  if (auto row = d.player(d.byId, id)) d.remember(std::move(*row), std::string(key));
  ++version_;
  return true;
}

PlayerRow SqliteStore::setMoney(std::int64_t id, std::int64_t money) {
  std::lock_guard lock(mutex_);
  auto& d = *impl_;
  auto row = d.player(d.byId, id);
  if (!row) throw StoreError("no player with id " + std::to_string(id));
  if (row->money == money) return *row;  // keeps the earlier tie position
  const std::int64_t seq = d.nextSeq;
  d.transaction([&] {
    Stmt::Use u(d.updateMoney);
    u.bind(1, id).bind(2, money).bind(3, seq);
    u.run();
  });
  ++d.nextSeq;
  row->money = money;
  row->moneySeq = seq;
  {
    std::shared_lock lock(d.playersMutex);
    const auto it = d.players.find(id);
    std::string key = it != d.players.end() ? it->second.key : std::string();
    lock.unlock();
    d.remember(*row, std::move(key));
  }
  ++version_;
  return *row;
}

std::int64_t SqliteStore::rankOf(std::int64_t id) {
  auto& d = *impl_;
  std::shared_lock lock(d.playersMutex);
  const auto it = d.players.find(id);
  if (it == d.players.end()) return 0;
  const PlayerRow& p = it->second.row;
  return static_cast<std::int64_t>(d.tree.order_of_key(RankKey{p.money, p.moneySeq})) + 1;
}

RankingWindow SqliteStore::rankingWindow(std::string_view requester, int count,
                                        std::optional<std::uint64_t> knownVersion) {
  RankingWindow w;
  // The version before the rows: rows read after it hold every write counted
  // in it (a write in between only makes a later request read them again).
  w.version = version_.load();
  w.topRead = knownVersion != w.version;
  if (w.topRead) w.top = top(count);
  auto me = findByNickname(requester);
  if (!me) me = findByRankingKey(requester);
  if (me) w.me = RankedRow{me->nickname, me->money, rankOf(me->id)};
  return w;
}

std::vector<RankedRow> SqliteStore::top(int count) {
  const auto r = impl_->readers->take();
  std::vector<RankedRow> rows;
  Stmt::Use u(r->topRows);
  u.bind(1, static_cast<std::int64_t>(count));
  while (u.step()) {
    rows.push_back(RankedRow{u.text(0), u.integer(1), static_cast<std::int64_t>(rows.size()) + 1});
  }
  return rows;
}

// Public reads run on a read connection: they never wait for the writer's
// lock or its disk sync, and a search never holds up a write.
RankingSlice SqliteStore::rankingSlice(std::int64_t offset, int count, std::string_view nameSearch) {
  auto& d = *impl_;
  RankingSlice slice;
  offset = std::max<std::int64_t>(offset, 0);
  const auto r = d.readers->take();
  if (nameSearch.empty()) {
    RankKey from{};
    {
      std::shared_lock players(d.playersMutex);
      slice.total = static_cast<std::int64_t>(d.tree.size());
      if (offset >= slice.total) return slice;
      from = *d.tree.find_by_order(static_cast<std::size_t>(offset));
    }
    Stmt::Use u(r->rankingPage);
    u.bind(1, static_cast<std::int64_t>(count)).bind(2, from.money).bind(3, from.seq);
    while (u.step()) {
      slice.rows.push_back(
          RankedRow{u.text(0), u.integer(1), offset + static_cast<std::int64_t>(slice.rows.size()) + 1});
    }
    return slice;
  }
  const std::size_t letters = utf8Length(nameSearch);
  Stmt* page = nullptr;
  std::string first, second;
  if (letters >= 3) {
    // One phrase of the trigram index: a name that holds the text anywhere.
    first = "\"";
    for (const char c : nameSearch) {
      if (c == '"') first += '"';
      first += c;
    }
    first += '"';
    Stmt::Use u(r->nameMatchCount);
    u.bind(1, std::string_view(first));
    if (u.step()) slice.total = u.integer(0);
    page = slice.total > kSortedMatches ? &r->nameMatchByRank : &r->nameMatchSorted;
  } else {
    // Too short for trigrams: the names that begin with it, from the name index.
    first = std::string(nameSearch);
    second = first;
    second.back() = static_cast<char>(static_cast<unsigned char>(second.back()) + 1);
    Stmt::Use u(r->namePrefixCount);
    u.bind(1, std::string_view(first)).bind(2, std::string_view(second));
    if (u.step()) slice.total = u.integer(0);
    page = &r->namePrefixPage;
  }
  if (offset >= slice.total) return slice;
  Stmt::Use u(*page);
  u.bind(1, static_cast<std::int64_t>(count)).bind(2, offset).bind(3, std::string_view(first));
  if (!second.empty()) u.bind(4, std::string_view(second));
  std::vector<std::pair<std::string, RankKey>> found;
  while (u.step()) found.emplace_back(u.text(0), RankKey{u.integer(1), u.integer(2)});
  std::shared_lock players(d.playersMutex);
  for (auto& [nickname, key] : found) {
    slice.rows.push_back(RankedRow{std::move(nickname), key.money, static_cast<std::int64_t>(d.tree.order_of_key(key)) + 1});
  }
  return slice;
}

LevelBest SqliteStore::saveLevelScore(std::int64_t playerId, std::string_view level,
                                      std::int64_t points, std::string_view ghost, bool verified) {
  std::lock_guard lock(mutex_);
  auto& d = *impl_;
  const std::int64_t seq = d.nextSeq;
  bool usedSeq = false;
  LevelBest best = d.transaction([&] {
    struct Stored {
      std::int64_t points, seq;
      bool verified;
    };
    std::optional<Stored> stored;
    {
      Stmt::Use u(d.levelGet);
      u.bind(1, level).bind(2, playerId);
      if (u.step()) stored = Stored{u.integer(0), u.integer(1), u.integer(2) != 0};
    }
    std::int64_t keptPoints = points, keptSeq = seq;
    const std::int64_t flag = verified ? 1 : 0;
    if (!stored) {
      Stmt::Use u(d.levelInsert);
      u.bind(1, level).bind(2, playerId).bind(3, points).bind(4, seq).bind(5, ghost).bind(6, nowSeconds()).bind(7, flag);
      u.run();
      usedSeq = true;
    } else if (verified > stored->verified || (verified == stored->verified && points > stored->points)) {
      Stmt::Use u(d.levelUpdate);
      u.bind(1, level).bind(2, playerId).bind(3, points).bind(4, seq).bind(5, ghost).bind(6, nowSeconds()).bind(7, flag);
      u.run();
      usedSeq = true;
    } else {
      keptPoints = stored->points;
      keptSeq = stored->seq;
    }
    Stmt::Use r(d.levelRank);
    r.bind(1, level).bind(2, keptPoints).bind(3, keptSeq);
    r.step();
    return LevelBest{keptPoints, r.integer(0) + 1};
  });
  if (usedSeq) ++d.nextSeq;
  return best;
}

std::vector<LevelRun> SqliteStore::bestRuns(std::string_view level, int count) {
  const auto r = impl_->readers->take();
  std::vector<LevelRun> runs;
  Stmt::Use u(r->levelBest);
  u.bind(1, level).bind(2, static_cast<std::int64_t>(count));
  while (u.step()) runs.push_back(LevelRun{u.integer(0), u.text(1), u.integer(2), u.integer(3), u.integer(4) != 0});
  return runs;
}

std::vector<LevelRun> SqliteStore::runsAbove(std::string_view level, std::int64_t points,
                                             std::int64_t excludePlayerId, int count) {
  const auto r = impl_->readers->take();
  std::vector<LevelRun> runs;
  Stmt::Use u(r->levelAbove);
  u.bind(1, level).bind(2, points).bind(3, excludePlayerId).bind(4, static_cast<std::int64_t>(count));
  while (u.step()) runs.push_back(LevelRun{u.integer(0), u.text(1), u.integer(2), u.integer(3), u.integer(4) != 0});
  return runs;
}

std::optional<std::int64_t> SqliteStore::levelPoints(std::int64_t playerId, std::string_view level) {
  const auto r = impl_->readers->take();
  Stmt::Use u(r->levelGet);
  u.bind(1, level).bind(2, playerId);
  if (!u.step()) return std::nullopt;
  return u.integer(0);
}

std::vector<PlayerLevelBest> SqliteStore::levelBestsOf(std::int64_t playerId) {
  const auto r = impl_->readers->take();
  std::vector<PlayerLevelBest> bests;
  Stmt::Use u(r->playerBests);
  u.bind(1, playerId);
  while (u.step()) {
    PlayerLevelBest b{u.text(0), LevelBest{u.integer(1), 0}, u.integer(3)};
    Stmt::Use rank(r->levelRank);
    rank.bind(1, std::string_view(b.level)).bind(2, b.best.points).bind(3, u.integer(2));
    if (rank.step()) b.best.rank = rank.integer(0) + 1;
    bests.push_back(std::move(b));
  }
  return bests;
}

std::optional<std::string> SqliteStore::ghostOf(std::int64_t playerId, std::string_view level) {
  const auto r = impl_->readers->take();
  Stmt::Use u(r->levelGhost);
  u.bind(1, playerId).bind(2, level);
  if (!u.step()) return std::nullopt;
  return u.text(0);
}

StoreCounts SqliteStore::counts() {
  std::lock_guard lock(mutex_);
  return StoreCounts{queryInt(impl_->db, "SELECT count(*) FROM players"),
                     queryInt(impl_->db, "SELECT count(*) FROM level_scores")};
}

std::vector<StoredPlayer> SqliteStore::playersAfter(std::int64_t afterId, int limit) {
  std::lock_guard lock(mutex_);
  Stmt s(impl_->db,
         "SELECT id, name, suffix, nickname, money, money_seq, secret_hash, rank_key, created_at "
         "FROM players WHERE id > ?1 ORDER BY id LIMIT ?2");
  Stmt::Use u(s);
  u.bind(1, afterId).bind(2, static_cast<std::int64_t>(limit));
  std::vector<StoredPlayer> out;
  while (u.step()) out.push_back(StoredPlayer{readPlayer(u), u.text(7), u.integer(8)});
  return out;
}

std::vector<StoredLevelScore> SqliteStore::levelScoresAfter(std::int64_t afterPlayerId, std::string_view afterLevel,
                                                            int limit) {
  std::lock_guard lock(mutex_);
  Stmt s(impl_->db,
         "SELECT level, player_id, points, score_seq, ghost, verified FROM level_scores "
         "WHERE player_id > ?1 OR (player_id = ?1 AND level > ?2) ORDER BY player_id, level LIMIT ?3");
  Stmt::Use u(s);
  u.bind(1, afterPlayerId).bind(2, afterLevel).bind(3, static_cast<std::int64_t>(limit));
  std::vector<StoredLevelScore> out;
  while (u.step()) {
    out.push_back(StoredLevelScore{u.text(0), u.integer(1), u.integer(2), u.integer(3), u.text(4), u.integer(5) != 0});
  }
  return out;
}

void SqliteStore::importRows(const std::vector<StoredPlayer>& players, const std::vector<StoredLevelScore>& scores) {
  std::lock_guard lock(mutex_);
  auto& d = *impl_;
  Stmt player(d.db,
              "INSERT INTO players (id, name, suffix, nickname, rank_key, money, money_seq, secret_hash, created_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  Stmt score(d.db,
             "INSERT INTO level_scores (level, player_id, points, score_seq, ghost, verified) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  try {
    d.transaction([&] {
      for (const StoredPlayer& s : players) {
        Stmt::Use u(player);
        u.bind(1, s.row.id).bind(2, s.row.name).bind(3, s.row.suffix).bind(4, s.row.nickname).bind(5, s.rankKey);
        u.bind(6, s.row.money).bind(7, s.row.moneySeq).bind(8, s.row.secretHash).bind(9, s.createdAt);
        u.run();
      }
      for (const StoredLevelScore& s : scores) {
        Stmt::Use u(score);
        u.bind(1, s.level).bind(2, s.playerId).bind(3, s.points).bind(4, s.seq).bind(5, s.ghost);
        u.bind(6, static_cast<std::int64_t>(s.verified));
        u.run();
      }
    });
  } catch (const Stmt::Constraint&) {
    throw StoreError("database error: a copied row clashes with one already there");
  }
}

void SqliteStore::finishImport() {
  std::lock_guard lock(mutex_);
  impl_->loadPlayersAgain();
  ++version_;
}

}  // namespace wompel::server

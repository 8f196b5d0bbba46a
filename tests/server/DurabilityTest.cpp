// Parallel writers, restarts, the schema and the program itself.

#include <signal.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "ServerFixture.h"
#include "ServerProcess.h"
#include "server/LogFile.h"
#include "server/SqliteStore.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;

// The fixture adds nothing to ServerTest. Tests that open the database file themselves stop the
// running server first, or use a connection of their own beside it.
class Durability : public ServerTest {};

// First column of the first row, as text.
std::string sqlQuery(const std::filesystem::path& db, const char* sql) {
  // Every failure ends in an empty string: a file that won't open, a statement that won't compile,
  // no row, or NULL in the first column. Callers can't tell these apart, so they compare with a
  // text that is never empty. The statement is stepped once, which is enough for one that returns
  // no row, such as setting user_version.
  sqlite3* h = nullptr;
  std::string result;
  if (sqlite3_open(db.c_str(), &h) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      // The text belongs to the statement and is gone once that is finalized, so it is copied
      // here.
      if (const auto* t = sqlite3_column_text(st, 0)) result = reinterpret_cast<const char*>(t);
    }
    sqlite3_finalize(st);
  }
  // Closing stands outside the success branch because SQLite usually hands out a handle even when
  // opening fails. Closing or finalizing a null pointer does nothing.
  sqlite3_close(h);
  return result;
}

// Each thread raises the money of its own player, while all of them compete for the level score of
// one shared player and ask for the same nickname. That covers independent rows, one contended row
// and the making of unique names at once.
TEST_F(Durability, ParallelWritersLoseNoUpdate) {
  constexpr int kThreads = 8, kRounds = 25;
  std::vector<Player> own;
  for (int t = 0; t < kThreads; ++t) own.push_back(create("Thread" + std::to_string(t)));
  const Player shared = create("Geteilt");
  std::vector<std::string> created[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 1; i <= kRounds; ++i) {
        // Values are t * 1000 + i, so the threads' ranges don't overlap as long as kRounds stays
        // below 1000. Thread 7 in round 25 sends 7025, the highest of all, and that must win
        // however the threads interleave. Lower scores that arrive later are still answered with
        // 200.
        EXPECT_EQ(setMoney(own[t], std::to_string(t * 1000 + i))->status, 200);
        EXPECT_EQ(saveLevel(shared, t * 1000 + i, "Trier1", "g" + std::to_string(t * 1000 + i))->status, 200);
        auto r = postJson("/api/v2/nickname", {{"nickname", "Ansturm"}});
        // Each thread appends only to its own vector, so no lock is needed; the vectors are read
        // after the join.
        if (r && r->status == 200) created[t].push_back(r->body);
      }
    });
  }
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(ranking(own[t].nickname)["me"]["money"], std::to_string(t * 1000 + kRounds));
  }
  const json best = json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Trier1"}})->body);
  const int top = (kThreads - 1) * 1000 + kRounds;
  EXPECT_EQ(best["points"], top);
  EXPECT_EQ(best["ghost"], "g" + std::to_string(top));
  std::set<std::string> names;
  for (const auto& list : created) names.insert(list.begin(), list.end());
  // 8 threads times 25 rounds make 200 names. The set is smaller if a name was given out twice,
  // and also if a request failed, since only replies with 200 were collected.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kRounds));  // every one unique
}

TEST_F(Durability, RestartKeepsEveryValue) {
  const Player a = create("Bleibt");
  const Player b = create("Auch");
  setMoney(a, "1234");
  postHighscore(b, 99);
  saveLevel(a, 4321, "Heidelberg1", "ghost-text");
  // The whole reply is kept as text, so a change in order, rank or any listed value over the
  // restart shows up in one comparison.
  const std::string before = get("/api/v2/highscore/wompelcar/money/ranking", {{"nickname", b.nickname}})->body;

  restartServer();
  EXPECT_EQ(get("/api/v2/highscore/wompelcar/money/ranking", {{"nickname", b.nickname}})->body, before);
  const json g = json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Heidelberg1"}})->body);
  EXPECT_EQ(g["ghost"], "ghost-text");
  EXPECT_EQ(g["points"], 4321);
  // Secrets survive, tie order survives (a new equal value ranks behind a).
  expectJsonError(setMoney(Player{a.nickname, ""}, "1"), 403);
  const Player c = create("Neu");
  setMoney(c, "1234");
  EXPECT_EQ(ranking(c.nickname)["me"]["rank"], "2");
}

// Checkpoints run beside the requests, not inside them: the write-ahead log
// is still folded back into the database file while the server runs, and is
// reused instead of growing with every upload.
TEST_F(Durability, WriteAheadLogIsFoldedBackWhileServing) {
  const Player p = create("Grosslog");
  const auto db = dir / "scores.db", wal = dir / "scores.db-wal";
  constexpr std::uintmax_t kGhost = 4u << 20;  // past the log's threshold in one upload
  // Eight uploads carry 32 MiB of ghost text, while the log may hold less than 16 MiB at the end.
  // A log that only grows would fail that bound.
  constexpr int kUploads = 8;
  for (int i = 1; i <= kUploads; ++i) {
    ASSERT_EQ(saveLevel(p, 100 * i, "Trier1", std::string(kGhost, static_cast<char>('a' + i)))->status, 200);
    // The main file can only pass 4 MiB when a checkpoint has copied the ghost out of the log, so
    // its size shows the fold-back. The wait polls for about 5 s at most. Once the file has grown
    // this far, later uploads pass the check at once, so the log's size is what tests them.
    for (int wait = 0; wait < 500 && std::filesystem::file_size(db) < kGhost; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(std::filesystem::file_size(db), kGhost) << "upload " << i;
  }
  // A checkpoint may lag an upload or two behind, never all of them.
  EXPECT_LT(std::filesystem::file_size(wal), 4 * kGhost);
  EXPECT_EQ(json::parse(get("/api/v2/highscore/wompelcar/ghost", {{"level", "Trier1"}})->body)["points"],
            100 * kUploads);
}

TEST_F(Durability, DamagedOrNewerDatabaseIsRefusedAndLeftAlone) {
  server.stop();
  const auto path = dir / "broken.db";
  {
    std::ofstream out(path, std::ios::binary);
    // These bytes lack the header SQLite expects, so the file can't be taken for an empty database
    // and filled with a schema. The unchanged size afterwards shows that nothing was appended or
    // cut off.
    out << std::string(8192, '\x5a');
  }
  ServerOptions o;
  o.port = 0;
  o.dbPath = path.string();
  o.apiToken = kToken;
  o.log = [](std::string_view) {};
  ScoreServer s;
  EXPECT_THROW(s.start(o), std::runtime_error);
  EXPECT_EQ(std::filesystem::file_size(path), 8192u);

  // A file a later server has upgraded is not touched by this one.
  const auto newer = dir / "newer.db";
  { SqliteStore store(newer.string()); }
  // The store above was closed at the end of its braces, so the file has a full schema and differs
  // from a current one only in its version number. Reading 99 back after the refusal shows that
  // the number was not set back.
  sqlQuery(newer, "PRAGMA user_version = 99");
  EXPECT_THROW(SqliteStore(newer.string()), StoreError);
  EXPECT_EQ(sqlQuery(newer, "PRAGMA user_version"), "99");
  startServer();
}

TEST_F(Durability, FreshDatabaseGetsCurrentSchema) {
  server.stop();
  EXPECT_EQ(sqlQuery(dir / "scores.db", "PRAGMA user_version"), std::to_string(SqliteStore::schemaVersion()));
  // Write-ahead logging is recorded in the database file itself, so this separate connection sees
  // it without setting it.
  EXPECT_EQ(sqlQuery(dir / "scores.db", "PRAGMA journal_mode"), "wal");
  startServer();
}

// The real executable: token from the environment, port 0 announced on
// stdout, SIGTERM finishes cleanly and the data is there on the next start.
class Program : public ::testing::Test {
 protected:
  using Child = ServerChild;
  // The tests read the child's port as the outcome of the start: above 0 it is serving, 0 means it
  // announced no port. A null token stands for a start without one.
  static Child launch(const std::vector<std::string>& args, const char* token) {
    return launchServer(args, token);
  }
  // The tests expect 0 after a stop by signal and 2 after refused arguments or a missing token. A
  // child that never announced a port is waited for as well.
  static int waitExit(pid_t pid) { return waitServerExit(pid); }
};

TEST_F(Program, RunsWithTokenFromEnvironmentAndStopsCleanlyOnSigterm) {
  // The server program is a build product of its own; where it wasn't built, the test is skipped
  // instead of failing.
  if (!std::filesystem::exists(std::string(WOMPEL_BINARY_DIR) + "/bin/wompelcar-server")) GTEST_SKIP();
  const auto dir = freshDir("program");
  const std::string db = (dir / "scores.db").string();
  const std::vector<std::string> args = {"--host", "127.0.0.1", "--port", "0", "--db", db};

  Child first = launch(args, kToken.c_str());
  ASSERT_GT(first.port, 0);
  httplib::Client c("127.0.0.1", first.port);
  auto r = c.Post("/api/v2/nickname", json{{"apitoken", kToken}, {"nickname", "Prozess"}}.dump(), "application/json");
  ASSERT_TRUE(r);
  // The name to use from here on is the one in the reply, not the one asked for, and the secret
  // comes in a header. The money update sends both.
  const std::string nick = r->body, secret = r->get_header_value("X-Player-Secret");
  auto m = c.Post("/api/v2/highscore/wompelcar/money/update", {{"X-Player-Secret", secret}},
                  json{{"apitoken", kToken}, {"nickname", nick}, {"money", "777"}}.dump(), "application/json");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->status, 200);
  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(waitExit(first.pid), 0);

  // A new process on the same file has none of the first one's memory, so the 777 read below must
  // come from disk.
  Child second = launch(args, kToken.c_str());
  ASSERT_GT(second.port, 0);
  httplib::Client c2("127.0.0.1", second.port);
  auto g = c2.Get("/api/v2/highscore/wompelcar/money", {{"apitoken", kToken}, {"nickname", nick}});
  ASSERT_TRUE(g);
  EXPECT_EQ(json::parse(g->body)["money"], "777");
  ::kill(second.pid, SIGINT);
  // This run was ended by SIGINT, which must give the same clean exit as SIGTERM.
  EXPECT_EQ(waitExit(second.pid), 0);
  std::filesystem::remove_all(dir);
}

// SIGTERM while writers are busy: every write that was answered with 200 is
// there after the restart. A write whose reply was cut off may or may not be.
TEST_F(Program, SigtermDuringWritesLosesNoAnsweredWrite) {
  if (!std::filesystem::exists(std::string(WOMPEL_BINARY_DIR) + "/bin/wompelcar-server")) GTEST_SKIP();
  const auto dir = freshDir("program");
  const std::vector<std::string> args = {"--port", "0", "--db", (dir / "scores.db").string(), "--threads", "4"};
  Child server = launch(args, kToken.c_str());
  ASSERT_GT(server.port, 0);

  constexpr int kWriters = 4;
  struct Writer {
    std::string nickname, secret;
    int answered = 0;  // last money value acknowledged with 200
    int sent = 0;      // last money value sent
    std::vector<std::string> created;  // nicknames acknowledged by the create route
  };
  // The vector gets its full size before any thread starts and is never resized, so the references
  // the threads hold stay valid. Each thread touches only its own entry, and the main thread reads
  // them after the join.
  std::vector<Writer> writers(kWriters);
  std::atomic<int> answeredTotal{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] {
      Writer& w = writers[static_cast<std::size_t>(t)];
      httplib::Client c("127.0.0.1", server.port);
      c.set_connection_timeout(2);
      c.set_read_timeout(5);
      // Registration and then writes until the server is gone.
      for (int i = 1;; ++i) {
        auto r = c.Post("/api/v2/nickname", json{{"apitoken", kToken}, {"nickname", "Schreiber"}}.dump(),
                        "application/json");
        // A missing reply means the connection failed, which is how a writer learns that the
        // server is gone. A reply other than 200 only leads to another try with the next number.
        if (!r) break;
        if (r->status != 200) continue;
        w.created.push_back(r->body);
        if (w.nickname.empty()) {
          w.nickname = r->body;
          w.secret = r->get_header_value("X-Player-Secret");
        }
        // Noted before the request goes out, so that a value committed without its reply is still
        // known. If 6 was answered and the reply to 7 was lost, the check after the restart
        // accepts 6 or 7, but not 5.
        w.sent = i;
        auto m = c.Post("/api/v2/highscore/wompelcar/money/update", {{"X-Player-Secret", w.secret}},
                        json{{"apitoken", kToken}, {"nickname", w.nickname}, {"money", std::to_string(i)}}.dump(),
                        "application/json");
        if (!m) break;
        if (m->status == 200) {
          w.answered = i;
          ++answeredTotal;
        }
      }
    });
  }
  const auto busyBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The signal must hit a server that is demonstrably busy, so it waits for 40 answered money
  // updates. The 30 s limit keeps a stuck server from hanging the test.
  while (answeredTotal < 40 && std::chrono::steady_clock::now() < busyBy) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(answeredTotal, 40) << "the writers were not answered within 30 s";
  ::kill(server.pid, SIGTERM);
  EXPECT_EQ(waitExit(server.pid), 0);
  // The join has to follow the signal: the writers loop until a request fails, so joining them
  // earlier would never return.
  for (auto& th : threads) th.join();

  Child again = launch(args, kToken.c_str());
  ASSERT_GT(again.port, 0);
  httplib::Client c("127.0.0.1", again.port);
  for (const Writer& w : writers) {
    // A writer that never registered would have nothing to check and would pass unnoticed.
    ASSERT_FALSE(w.nickname.empty());
    auto g = c.Get("/api/v2/highscore/wompelcar/money", {{"apitoken", kToken}, {"nickname", w.nickname}});
    ASSERT_TRUE(g);
    const int stored = std::stoi(json::parse(g->body)["money"].get<std::string>());
    // The last value sent may have been committed with its reply lost; never an older one.
    EXPECT_TRUE(stored == w.answered || stored == w.sent) << stored << " vs " << w.answered;
    for (const auto& nick : w.created) {
      auto p = c.Get("/api/v2/highscore/wompelcar/money", {{"apitoken", kToken}, {"nickname", nick}});
      ASSERT_TRUE(p);
      EXPECT_EQ(p->status, 200) << nick;
    }
  }
  ::kill(again.pid, SIGTERM);
  EXPECT_EQ(waitExit(again.pid), 0);
  std::filesystem::remove_all(dir);
}

// kill -9 in the middle of mixed writes (registrations, money, level scores
// with ghosts), ten times over: the database stays sound and every write that
// was answered is in it. A write whose reply was cut off may or may not be.
TEST_F(Program, KillNineDuringMixedWritesLosesNoAnsweredWrite) {
  if (!std::filesystem::exists(std::string(WOMPEL_BINARY_DIR) + "/bin/wompelcar-server")) GTEST_SKIP();
  const auto dir = freshDir("program");
  const auto db = dir / "scores.db";
  const std::vector<std::string> args = {"--port", "0", "--db", db.string(), "--threads", "4"};
  constexpr int kWriters = 4, kKills = 10;
  // These records live through all ten kills, so the nickname and secret from the first round must
  // still work after every restart. -1 means that no such value was sent or answered yet.
  struct Writer {
    std::string nickname, secret;
    std::vector<std::string> created;  // answered registrations
    long answeredMoney = -1, sentMoney = -1, answeredPoints = -1, sentPoints = -1;
  };
  std::vector<Writer> writers(kWriters);
  // The fixed seed gives the same ten thresholds in every run; the exact moment of each kill still
  // depends on timing.
  std::mt19937 rng(16);
  for (int kill = 0; kill < kKills; ++kill) {
    Child server = launch(args, kToken.c_str());
    ASSERT_GT(server.port, 0) << "start " << kill;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) {
      threads.emplace_back([&, t] {
        Writer& w = writers[static_cast<std::size_t>(t)];
        httplib::Client c("127.0.0.1", server.port);
        c.set_connection_timeout(2);
        c.set_read_timeout(5);
        for (long i = 1;; ++i) {
          // Values keep rising across rounds although i starts again at 1: i = 7 gives 7 in round
          // 0 and 300007 in round 3. This matters for points, where a lower score would not
          // replace the best one, and it holds while i stays below 100000.
          const long value = kill * 100000L + i;
          // The remainder of i picks the kind of write: 0 registers, 1 sends money, 2 sends
          // points. A writer without a name registers first whatever i is, so round 0 runs
          // register, points, register, money, while later rounds begin with money.
          if (w.nickname.empty() || i % 3 == 0) {
            auto r = c.Post("/api/v2/nickname", json{{"apitoken", kToken}, {"nickname", "Absturz"}}.dump(),
                            "application/json");
            if (!r) return;
            if (r->status != 200) continue;
            w.created.push_back(r->body);
            if (w.nickname.empty()) {
              w.nickname = r->body;
              w.secret = r->get_header_value("X-Player-Secret");
            }
          } else if (i % 3 == 1) {
            w.sentMoney = value;
            auto r = c.Post("/api/v2/highscore/wompelcar/money/update", {{"X-Player-Secret", w.secret}},
                            json{{"apitoken", kToken}, {"nickname", w.nickname}, {"money", std::to_string(value)}}.dump(),
                            "application/json");
            if (!r) return;
            if (r->status == 200) w.answeredMoney = value;
          } else {
            w.sentPoints = value;
            const json body = {{"apitoken", kToken}, {"nickname", w.nickname}, {"points", value},
                               {"level", "Trier1"}, {"ghost", std::string(3000, 'g') + std::to_string(value)}};
            auto r = c.Post("/api/v2/highscore/wompelcar", {{"X-Player-Secret", w.secret}}, body.dump(),
                            "application/json");
            if (!r) return;
            if (r->status == 200) w.answeredPoints = value;
          }
          ++answered;
        }
      });
    }
    // Between 20 and 59 replies, so the kills fall at different depths of the work. The wait gives
    // up after 3000 short sleeps, and the check after the join reports a round that fell short.
    const int enough = 20 + static_cast<int>(rng() % 40);
    for (int wait = 0; answered < enough && wait < 3000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(server.pid, SIGKILL);
    // The killed child is reaped directly, as SIGKILL leaves no exit code worth checking. Waiting
    // also makes sure the old process is gone before the next round opens the same database.
    int status = 0;
    ::waitpid(server.pid, &status, 0);
    for (auto& th : threads) th.join();
    EXPECT_GE(answered, enough) << "round " << kill;
  }

  // No server has started since the last kill, so opening the file here makes SQLite recover from
  // whatever log that kill left behind.
  EXPECT_EQ(sqlQuery(db, "PRAGMA integrity_check"), "ok");
  // No row becomes -1, the same value the records start with. A player without a level score thus
  // matches a writer whose points were never answered, while a missing row after an answered write
  // fails.
  const auto number = [&](const std::string& q) {
    const std::string text = sqlQuery(db, q.c_str());
    return text.empty() ? -1L : std::stol(text);
  };
  std::size_t registrations = 0;
  for (const Writer& w : writers) {
    ASSERT_FALSE(w.nickname.empty());
    for (const auto& nick : w.created) {
      // Exactly one row: 0 would be a lost registration, 2 a nickname given out twice.
      EXPECT_EQ(sqlQuery(db, ("SELECT COUNT(*) FROM players WHERE nickname = '" + nick + "'").c_str()), "1") << nick;
    }
    registrations += w.created.size();
    const std::string player = "(SELECT id FROM players WHERE nickname = '" + w.nickname + "')";
    const long money = number("SELECT money FROM players WHERE id = " + player);
    // The third case is a player whose money updates were never answered and who still has the 0
    // it started with.
    EXPECT_TRUE(money == w.answeredMoney || money == w.sentMoney || (w.answeredMoney < 0 && money == 0))
        << money << " answered " << w.answeredMoney;
    const long points = number("SELECT points FROM level_scores WHERE level = 'Trier1' AND player_id = " + player);
    EXPECT_TRUE(points == w.answeredPoints || points == w.sentPoints) << points << " answered " << w.answeredPoints;
  }
  // At least, not equal: a registration can be committed while its reply is cut off, and such a
  // player is missing from the writers' lists.
  EXPECT_GE(std::stoul(sqlQuery(db, "SELECT COUNT(*) FROM players")), registrations);
  std::filesystem::remove_all(dir);
}

// SIGHUP after the log was moved away (as log rotation does): the program
// writes on into a new file at the same path.
TEST_F(Program, SighupReopensTheLog) {
  if (!std::filesystem::exists(std::string(WOMPEL_BINARY_DIR) + "/bin/wompelcar-server")) GTEST_SKIP();
  const auto dir = freshDir("program");
  const auto log = dir / "server.log", rotated = dir / "server.log.1";
  Child server = launch({"--port", "0", "--db", (dir / "scores.db").string(), "--log", log.string()}, kToken.c_str());
  ASSERT_GT(server.port, 0);
  // A file that doesn't exist reads as empty text, so the polling below can start before the new
  // log has been created.
  const auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  httplib::Client c("127.0.0.1", server.port);
  // Any reply will do here. The path has no route, and its 404 leaves a line in the log that is
  // easy to find.
  ASSERT_TRUE(c.Get("/api/v2/first", {{"apitoken", kToken}}));
  // The request's line is written after its reply, and flushed within 50 ms:
  // rotate once it is in the file, as a log rotation after the fact would.
  ASSERT_TRUE(test::eventually([&] { return read(log).find("GET /api/v2/first 404") != std::string::npos; }));
  // Renaming doesn't affect a file that is already open: the program goes on writing to the moved
  // file until the signal makes it open the path again.
  std::filesystem::rename(log, rotated);
  ::kill(server.pid, SIGHUP);
  // The signal is handled at some later moment, so the second request waits for this line. Sent
  // earlier, it could still be logged in the old file.
  ASSERT_TRUE(test::eventually([&] { return read(log).find("SIGHUP") != std::string::npos; }))
      << "the signal's line in the new file";
  ASSERT_TRUE(c.Get("/api/v2/second", {{"apitoken", kToken}}));
  ::kill(server.pid, SIGTERM);
  EXPECT_EQ(waitExit(server.pid), 0);
  EXPECT_NE(read(rotated).find("GET /api/v2/first 404"), std::string::npos) << read(rotated);
  const std::string fresh = read(log);
  EXPECT_NE(fresh.find("GET /api/v2/second 404"), std::string::npos) << fresh;
  EXPECT_NE(fresh.find("SIGTERM, shutting down"), std::string::npos) << fresh;
  EXPECT_EQ(fresh.find("/api/v2/first"), std::string::npos) << fresh;
  std::filesystem::remove_all(dir);
}

// Past its bound the log moves aside (one earlier file kept) and starts anew,
// so a flood of requests cannot fill the disk; no line is lost or split.
TEST(LogFile, RotatesPastItsBound) {
  const auto dir = freshDir("logfile");
  const auto path = dir / "server.log";
  const std::string line(99, 'x');  // 100 bytes with its newline
  {
    LogFile log;
    ASSERT_TRUE(log.open(path.string(), 1000));
    // 25 lines of 100 bytes are 2500 bytes, more than two files of 1000 can hold. The log
    // therefore has to rotate more than once and replace its earlier file, which is what the check
    // for a second one needs.
    for (int i = 0; i < 25; ++i) {
      log.write(line);
      log.flush();
    }
  }
  const auto size = [](const std::filesystem::path& p) { return std::filesystem::file_size(p); };
  ASSERT_TRUE(std::filesystem::exists(dir / "server.log.1"));
  EXPECT_LE(size(path), 1000u);
  EXPECT_LE(size(dir / "server.log.1"), 1000u);
  // Every line is 100 bytes long, so a remainder would mean that part of a line was cut off.
  EXPECT_EQ((size(path) + size(dir / "server.log.1")) % 100, 0u) << "whole lines only";
  EXPECT_FALSE(std::filesystem::exists(dir / "server.log.2")) << "one earlier file is kept";
  std::filesystem::remove_all(dir);
}

TEST_F(Program, RefusesNumbersThatAreNone) {
  if (!std::filesystem::exists(std::string(WOMPEL_BINARY_DIR) + "/bin/wompelcar-server")) GTEST_SKIP();
  const auto dir = freshDir("program");
  // Floating-point parsers commonly accept these words as numbers, and NaN compares false with
  // every bound, so a plain test for too small or too large lets it through.
  for (const auto& [flag, value] : {std::pair{"--threads", "nan"}, std::pair{"--port", "nan"},
                                    std::pair{"--rate-limit", "inf"}, std::pair{"--rate-burst", "-nan"}}) {
    SCOPED_TRACE(std::string(flag) + " " + value);
    // The tested flag comes last, so in the port case it follows a valid --port 0 and must be
    // refused all the same.
    Child child = launch({"--port", "0", "--db", (dir / "s.db").string(), flag, value}, kToken.c_str());
    EXPECT_EQ(child.port, 0);
    EXPECT_EQ(waitExit(child.pid), 2);
  }
  std::filesystem::remove_all(dir);
}

TEST_F(Program, RefusesToStartWithoutToken) {
  if (!std::filesystem::exists(std::string(WOMPEL_BINARY_DIR) + "/bin/wompelcar-server")) GTEST_SKIP();
  const auto dir = freshDir("program");
  Child child = launch({"--port", "0", "--db", (dir / "s.db").string()}, nullptr);
  EXPECT_EQ(child.port, 0);
  EXPECT_EQ(waitExit(child.pid), 2);
  // The refusal has to come before the database is opened, as opening would leave a new file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "s.db"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::server::testing

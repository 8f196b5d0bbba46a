#pragma once
// What the server benchmarks share: a database seeded with 100,000 players
// (1,000 in a smoke run) and the real wompelcar-server program serving it on 127.0.0.1.

#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "net/protocol/TextRules.h"
#include "server/SqliteStore.h"

namespace wompel::bench {


namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A smoke run seeds and measures a little, only to see the scenario still works.
inline const int kPlayers = wompel::bench::smoke() ? 1000 : 100000;
constexpr int kServerThreads = 2;
inline const double kSeconds = wompel::bench::smoke() ? 0.2 : 5.0;
inline const std::string kToken = "benchtokenbenchtokenbenchtokenbenchtokenbenchtokenbenchtoken";

inline std::vector<std::string> seed(const fs::path& db) {
  { wompel::server::SqliteStore schema(db.string()); }
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h,
                     "INSERT INTO players (name, suffix, nickname, rank_key, money, money_seq, secret_hash, "
                     "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, '', 0)",
                     -1, &st, nullptr);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> money(0, 200000);  // plenty of ties
  std::vector<std::string> keys;
  keys.reserve(kPlayers);
  for (int i = 0; i < kPlayers; ++i) {
    const std::string name = (i % 10 == 0 ? "Spieler-" : "Spieler") + std::to_string(i);
    const std::string nick = name + "#" + std::to_string(1000 + i % 9000);
    const std::string key = *wompel::rankingKey(nick);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, 1000 + i % 9000);
    sqlite3_bind_text(st, 3, nick.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 5, money(rng));
    sqlite3_bind_int64(st, 6, i + 1);
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(h));
    sqlite3_reset(st);
    keys.push_back(key);
  }
  sqlite3_finalize(st);
  sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(h);
  return keys;
}

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;

  // `db` is a file or a PostgreSQL URI; the request log goes to `log`
  // (by default server.log beside a database file), as it would on a real host.
  explicit ServerProcess(const std::string& db, fs::path log = {}, int threads = kServerThreads) {
    if (log.empty()) log = fs::path(db).parent_path() / "server.log";
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "wompelcar-server";
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      if (FILE* f = std::fopen(log.c_str(), "w")) ::dup2(fileno(f), 2);
      ::setenv("WOMPEL_API_TOKEN", kToken.c_str(), 1);
      const std::string workers = std::to_string(threads);
      // Opaque 4 MiB ghosts measure the upload path; the run check has its own bench (server_run_check).
      ::execl(exe.c_str(), exe.c_str(), "--port", "0", "--db", db.c_str(), "--threads", workers.c_str(),
              "--no-run-checks", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("server did not start: " + exe.string());
    port = std::stoi(line.substr(colon + 1));
  }
  ~ServerProcess() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

inline double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// A seeded database and the real program serving it, for one benchmark.
struct SeededServer {
  fs::path dir = fs::temp_directory_path() / ("wompel-bench-" + std::to_string(::getpid()));
  std::vector<std::string> keys;
  std::unique_ptr<ServerProcess> server;

  SeededServer() {
    fs::create_directories(dir);
    keys = seed(dir / "scores.db");
    server = std::make_unique<ServerProcess>(dir / "scores.db");
  }
  ~SeededServer() {
    server.reset();
    fs::remove_all(dir);
  }
};

}  // namespace wompel::bench

// SQLite against PostgreSQL behind the real wompelcar-server, and two server
// instances on one PostgreSQL against one. Run by bench/server_postgres.sh,
// which starts a throwaway cluster with PostgreSQL's durable defaults:
//
//   bench/server_postgres.sh [BUILD_DIR] [PLAYER COUNTS ...]     e.g. build-bench 100000 1000000
//
// For each player count: one SQLite file seeded through the store, copied
// into PostgreSQL with the --copy-db code, both served by the program with
// the same flags, and driven in interleaved rounds (SQLite, PostgreSQL,
// SQLite, ...) with the ranking route (a random player's "top 50 + me") and
// the level-best write. Then one PostgreSQL instance against two, with the
// same clients spread over both. Prints one table row per measurement.

#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server_bench.h"
#include "net/protocol/TextRules.h"
#include "server/StoreCopy.h"
#include "server/StoreFactory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace wompel::server;

using wompel::bench::kServerThreads;  // per instance, as in bench_server_ranking
using wompel::bench::kToken;
using wompel::bench::percentile;
using wompel::bench::ServerProcess;
// Keep-alive connections per run, whatever the number of instances (--connections N).
int connections = 32;
constexpr double kRoundSeconds = 3.0;
constexpr int kRounds = 3;


struct Figures {
  double rps = 0, p50 = 0, p99 = 0;
  int failed = 0;
};

enum class Route { Ranking, LevelBest };

// Closed loop: each connection sends its next request when the last reply is in.
Figures drive(const std::vector<int>& ports, Route route, const std::vector<std::string>& nicks,
              const std::vector<std::string>& keys) {
  std::vector<std::vector<double>> lat(connections);
  std::atomic<int> failed{0};
  static std::atomic<std::int64_t> points{1000};
  const auto end = Clock::now() + std::chrono::duration<double>(kRoundSeconds);
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client http("127.0.0.1", ports[t % ports.size()]);
      http.set_read_timeout(30);
      std::mt19937 rng(static_cast<unsigned>(t * 7919 + points.load()));
      std::uniform_int_distribution<std::size_t> pick(0, nicks.size() - 1);
      while (Clock::now() < end) {
        const std::size_t i = pick(rng);
        const auto t0 = Clock::now();
        auto send = [&] {
          if (route == Route::Ranking) {
            return http.Get("/api/v2/highscore/wompelcar/money/ranking",
                            {{"apitoken", kToken}, {"Cache-Control", "no-cache"}, {"nickname", keys[i]}});
          }
          nlohmann::json body = {{"apitoken", kToken}, {"nickname", nicks[i]}, {"points", points++},
                                 {"level", "Trier1"}, {"ghost", "[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0"}};
          return http.Post("/api/v2/highscore/wompelcar", body.dump(), "application/json");
        };
        const httplib::Result r = send();
        if (!r || r->status != 200) {
          ++failed;
          continue;
        }
        lat[t].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<double> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  Figures f;
  f.rps = static_cast<double>(all.size()) / kRoundSeconds;
  f.p50 = percentile(all, 0.5);
  f.p99 = percentile(all, 0.99);
  f.failed = failed;
  return f;
}

void row(std::int64_t players, const std::string& what, const std::string& route, const Figures& f) {
  std::printf("| %9lld | %-22s | %-10s | %9.0f | %7.2f | %7.2f | %d |\n", static_cast<long long>(players),
              what.c_str(), route.c_str(), f.rps, f.p50, f.p99, f.failed);
  std::fflush(stdout);
}

// Seeds `count` players (money 0..200,000, so with ties) through the SQLite store.
void seed(ScoreStore& store, std::int64_t count, std::vector<std::string>& nicks, std::vector<std::string>& keys) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> money(0, 200000);
  std::vector<StoredPlayer> page;
  for (std::int64_t i = 1; i <= count; ++i) {
    StoredPlayer p;
    p.row.id = i;
    p.row.name = (i % 10 == 0 ? "Spieler-" : "Spieler") + std::to_string(i);
    p.row.suffix = 1000 + i % 9000;
    p.row.nickname = p.row.name + "#" + std::to_string(p.row.suffix);
    p.rankKey = *wompel::rankingKey(p.row.nickname);
    p.row.money = money(rng);
    p.row.moneySeq = i;
    nicks.push_back(p.row.nickname);
    keys.push_back(p.rankKey);
    page.push_back(std::move(p));
    if (page.size() == 5000 || i == count) {
      store.importRows(page, {});
      page.clear();
    }
  }
  store.finishImport();
}

std::string createDatabase(const std::string& admin, const std::string& name) {
  PGconn* c = PQconnectdb(admin.c_str());
  PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name).c_str()));
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("cannot create database " + name);
  return admin.substr(0, admin.rfind('/') + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_server_postgres ADMIN_URI [--connections N] [PLAYERS ...]   (run by "
                 "bench/server_postgres.sh)\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::string admin = argv[1];
  std::vector<std::int64_t> sizes;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--connections" && i + 1 < argc) {
      connections = std::max(1, std::stoi(argv[++i]));
    } else {
      sizes.push_back(std::stoll(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  const fs::path dir = fs::temp_directory_path() / ("wompel-bench-pg-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::printf("server threads %d, %d keep-alive connections, rounds of %.0f s, %d rounds per backend\n\n",
              kServerThreads, connections, kRoundSeconds, kRounds);
  std::printf("| players   | run                    | route      | req/s     | p50 ms  | p99 ms  | failed |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const std::int64_t n : sizes) {
    const fs::path file = dir / ("scores-" + std::to_string(n) + ".db");
    std::vector<std::string> nicks, keys;
    auto t0 = Clock::now();
    {
      auto sqlite = openStore(file.string());
      seed(*sqlite, n, nicks, keys);
    }
    const double seedS = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::string pg = createDatabase(admin, "bench" + std::to_string(n));
    t0 = Clock::now();
    {
      auto from = openStore(file.string());
      auto to = openStore(pg, 2);
      copyStore(*from, *to);
    }
    const double copyS = std::chrono::duration<double>(Clock::now() - t0).count();
    std::fprintf(stderr, "%lld players: seeded SQLite in %.1f s, --copy-db to PostgreSQL in %.1f s\n",
                 static_cast<long long>(n), seedS, copyS);

    {
      ServerProcess sqliteServer(file.string(), dir / "sqlite.log");
      ServerProcess pgServer(pg, dir / "pg.log");
      for (const Route route : {Route::Ranking, Route::LevelBest}) {
        const char* name = route == Route::Ranking ? "ranking" : "level best";
        for (int round = 0; round < kRounds; ++round) {
          row(n, "SQLite, 1 instance", name, drive({sqliteServer.port}, route, nicks, keys));
          row(n, "PostgreSQL, 1 instance", name, drive({pgServer.port}, route, nicks, keys));
        }
      }
    }
    {
      ServerProcess a(pg, dir / "pg-a.log"), b(pg, dir / "pg-b.log");
      for (const Route route : {Route::Ranking, Route::LevelBest}) {
        const char* name = route == Route::Ranking ? "ranking" : "level best";
        for (int round = 0; round < kRounds; ++round) {
          row(n, "PostgreSQL, 1 instance", name, drive({a.port}, route, nicks, keys));
          row(n, "PostgreSQL, 2 instances", name, drive({a.port, b.port}, route, nicks, keys));
        }
      }
    }
    fs::remove(file);
  }
  fs::remove_all(dir);
  return 0;
}

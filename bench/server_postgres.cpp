// SQLite against PostgreSQL behind the real wompelcar-server, and two server
// instances on one PostgreSQL against one. Run by bench/server_postgres.sh,
// which starts a throwaway cluster with PostgreSQL's durable defaults:
//
//   bench/server_postgres.sh [BUILD_DIR] [--connections N] [PLAYER COUNTS ...]   e.g. build-bench 100000 1000000
//
// For each player count: one SQLite file seeded through the store, copied
// into PostgreSQL with the --copy-db code, both served by the program with
// the same flags, and driven in interleaved rounds (SQLite, PostgreSQL,
// SQLite, ...) with the ranking route (a random player's "top 50 + me") and
// the level-best write: first saturated, for requests per second, then paced
// at a rate both keep up with, for latencies. Then one PostgreSQL instance
// against two, saturated by the same clients spread over both. Prints one
// table row per measurement.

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
// Worker threads per instance: a PostgreSQL ranking holds a worker while it
// waits for the database, a SQLite one is answered on the event loop.
int serverThreads = kServerThreads;
constexpr double kRoundSeconds = 3.0;
constexpr int kRounds = 3;


struct Figures {
  double rps = 0, p50 = 0, p99 = 0;
  int failed = 0;
};

enum class Route { Ranking, LevelBest };

// How the clients load the servers. Saturation: `connections` in a closed
// loop, each sending its next request when the last reply is in, for the
// requests per second a setup can serve. Paced: a fixed rate that every
// setup keeps up with, spread over kPacedConnections, for latencies that do
// not just measure a queue; each latency counts from the request's planned
// send time, so a stall also delays the requests behind it.
struct Load {
  int connections = 0;
  double rate = 0;  // requests per second in total; 0: closed loop
};
constexpr int kPacedConnections = 8;
constexpr double kPacedRanking = 2000, kPacedLevelBest = 500;
Load saturation() { return Load{connections, 0}; }
Load paced(double rate) { return Load{kPacedConnections, rate}; }

Figures drive(const std::vector<int>& ports, Route route, const Load& load, const std::vector<std::string>& nicks,
              const std::vector<std::string>& keys) {
  std::vector<std::vector<double>> lat(load.connections);
  std::atomic<int> failed{0};
  static std::atomic<std::int64_t> points{1000};
  const auto end = Clock::now() + std::chrono::duration<double>(kRoundSeconds);
  std::vector<std::thread> threads;
  for (int t = 0; t < load.connections; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client http("127.0.0.1", ports[t % ports.size()]);
      http.set_read_timeout(30);
      std::mt19937 rng(static_cast<unsigned>(t * 7919 + points.load()));
      std::uniform_int_distribution<std::size_t> pick(0, nicks.size() - 1);
      const auto interval = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(load.rate > 0 ? load.connections / load.rate : 0));
      // Staggered, so that the paced connections do not send in step.
      auto planned = Clock::now() + interval * t / std::max(1, load.connections);
      while (Clock::now() < end) {
        const std::size_t i = pick(rng);
        if (load.rate > 0) {
          std::this_thread::sleep_until(planned);
        } else {
          planned = Clock::now();
        }
        const auto t0 = planned;
        planned += interval;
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

void row(std::int64_t players, const std::string& what, const std::string& route, const Load& load,
         const Figures& f) {
  const std::string how = load.rate > 0 ? "paced " + std::to_string(static_cast<int>(load.rate)) + "/s"
                                        : "saturated";
  std::printf("| %9lld | %-23s | %-10s | %-11s | %9.0f | %7.2f | %7.2f | %d |\n", static_cast<long long>(players),
              what.c_str(), route.c_str(), how.c_str(), f.rps, f.p50, f.p99, f.failed);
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
    std::cerr << "usage: bench_server_postgres ADMIN_URI [--connections N] [--server-threads N] [PLAYERS ...]   (run by "
                 "bench/server_postgres.sh)\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::string admin = argv[1];
  std::vector<std::int64_t> sizes;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--connections" && i + 1 < argc) {
      connections = std::max(1, std::stoi(argv[++i]));
    } else if (std::string(argv[i]) == "--server-threads" && i + 1 < argc) {
      serverThreads = std::clamp(std::stoi(argv[++i]), 1, 256);
    } else {
      sizes.push_back(std::stoll(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  const fs::path dir = fs::temp_directory_path() / ("wompel-bench-pg-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::printf("server threads %d; saturated: %d keep-alive connections in a closed loop; paced: %d connections "
              "at a fixed total rate; rounds of %.0f s, %d rounds per backend\n\n",
              serverThreads, connections, kPacedConnections, kRoundSeconds, kRounds);
  std::printf("| players   | run                     | route      | load        | req/s     | p50 ms  | p99 ms  | "
              "failed |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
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

    const Route routes[] = {Route::Ranking, Route::LevelBest};
    auto nameOf = [](Route r) { return r == Route::Ranking ? "ranking" : "level best"; };
    {
      ServerProcess sqliteServer(file.string(), dir / "sqlite.log", serverThreads);
      ServerProcess pgServer(pg, dir / "pg.log", serverThreads);
      for (const bool pacedRun : {false, true}) {
        for (const Route route : routes) {
          const Load load = pacedRun ? paced(route == Route::Ranking ? kPacedRanking : kPacedLevelBest) : saturation();
          for (int round = 0; round < kRounds; ++round) {
            row(n, "SQLite, 1 instance", nameOf(route), load, drive({sqliteServer.port}, route, load, nicks, keys));
            row(n, "PostgreSQL, 1 instance", nameOf(route), load, drive({pgServer.port}, route, load, nicks, keys));
          }
        }
      }
    }
    {
      ServerProcess a(pg, dir / "pg-a.log", serverThreads), b(pg, dir / "pg-b.log", serverThreads);
      for (const Route route : routes) {
        for (int round = 0; round < kRounds; ++round) {
          const Load load = saturation();
          row(n, "PostgreSQL, 1 instance", nameOf(route), load, drive({a.port}, route, load, nicks, keys));
          row(n, "PostgreSQL, 2 instances", nameOf(route), load, drive({a.port, b.port}, route, load, nicks, keys));
        }
      }
    }
    fs::remove(file);
  }
  fs::remove_all(dir);
  return 0;
}

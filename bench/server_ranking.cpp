// Ranking requests against a real wompelcar-server process holding 100,000
// players, driven from this process over 127.0.0.1 with keep-alive
// connections, plus the time to accept a 4 MiB ghost upload.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWOMPEL_BENCH=ON
//   cmake --build build-bench --target bench_server_ranking wompelcar-server
//   build-bench/bin/bench_server_ranking
//
// Counters: req_per_s, p50_ms, p99_ms (ranking, per connection count);
// upload_ms_median, upload_ms_max (ghost upload).

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/protocol/TextRules.h"
#include "server/SqliteStore.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A smoke run seeds and measures a little, only to see the scenario still works.
const int kPlayers = wompel::bench::smoke() ? 1000 : 100000;
constexpr int kServerThreads = 2;
const double kSeconds = wompel::bench::smoke() ? 0.2 : 5.0;
const std::string kToken = "benchtokenbenchtokenbenchtokenbenchtokenbenchtokenbenchtoken";

std::vector<std::string> seed(const fs::path& db) {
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

  ServerProcess(const fs::path& db) {
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "wompelcar-server";
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      // The request log goes to a file, as it would on a real host.
      const std::string log = (db.parent_path() / "server.log").string();
      if (FILE* f = std::fopen(log.c_str(), "w")) ::dup2(fileno(f), 2);
      ::setenv("WOMPEL_API_TOKEN", kToken.c_str(), 1);
      const std::string threads = std::to_string(kServerThreads);
      // Opaque 4 MiB ghosts measure the upload path; the run check has its own bench (server_run_check).
      ::execl(exe.c_str(), exe.c_str(), "--port", "0", "--db", db.c_str(), "--threads", threads.c_str(),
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

double percentile(std::vector<double>& v, double p) {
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

// Argument: keep-alive connections, each driven by its own thread in a
// closed loop. Many connections are bench/server_http_vs_nginx.sh's part.
void BM_RankingRequests(benchmark::State& state) {
  SeededServer seeded;
  const auto& keys = seeded.keys;
  const int port = seeded.server->port;
  const auto connections = static_cast<std::size_t>(state.range(0));

  for (auto _ : state) {
    std::atomic<bool> go{false}, stop{false};
    std::vector<std::vector<double>> lat(connections);
    std::vector<std::thread> load;
    std::atomic<long> failures{0};
    for (std::size_t t = 0; t < connections; ++t) {
      load.emplace_back([&, t] {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        std::mt19937 rng(static_cast<unsigned>(t));
        std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
        while (!go) std::this_thread::yield();
        while (!stop) {
          const httplib::Headers h = {{"apitoken", kToken}, {"Cache-Control", "no-cache"}, {"nickname", keys[pick(rng)]}};
          const auto t0 = Clock::now();
          auto r = c.Get("/api/v2/highscore/wompelcar/money/ranking", h);
          const auto t1 = Clock::now();
          if (!r || r->status != 200 || r->body.find("\"me\"") == std::string::npos) ++failures;
          lat[t].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
      });
    }
    const auto start = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    stop = true;
    for (auto& th : load) th.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
    state.SetIterationTime(elapsed);
    state.counters["requests"] = static_cast<double>(all.size());
    state.counters["req_per_s"] = static_cast<double>(all.size()) / elapsed;
    state.counters["p50_ms"] = percentile(all, 0.50);
    state.counters["p99_ms"] = percentile(all, 0.99);
    state.counters["failures"] = static_cast<double>(failures.load());
  }
}

// 4 MiB ghost uploads by a registered player into the same 100,000-player database.
void BM_GhostUpload(benchmark::State& state) {
  SeededServer seeded;
  httplib::Client c("127.0.0.1", seeded.server->port);
  c.set_tcp_nodelay(true);
  auto created = c.Post("/api/v2/nickname", nlohmann::json{{"apitoken", kToken}, {"nickname", "Upload"}}.dump(),
                        "application/json");
  if (!created || created->status != 200) {
    state.SkipWithError("cannot register the upload player");
    return;
  }
  const std::string secret = created->get_header_value("X-Player-Secret");
  std::vector<double> ms;
  int points = 100;
  for (auto _ : state) {
    const std::string body = nlohmann::json{{"apitoken", kToken},
                                            {"nickname", created->body},
                                            {"points", ++points},
                                            {"level", "Trier1"},
                                            {"ghost", std::string(4u << 20, static_cast<char>('a' + points % 26))}}
                                 .dump();
    const auto t0 = Clock::now();
    auto r = c.Post("/api/v2/highscore/wompelcar", {{"X-Player-Secret", secret}}, body, "application/json");
    const auto t1 = Clock::now();
    if (!r || r->status != 200) {
      state.SkipWithError(("ghost upload refused: " + (r ? std::to_string(r->status) + " " + r->body : "no reply")).c_str());
      return;
    }
    const double took = std::chrono::duration<double, std::milli>(t1 - t0).count();
    ms.push_back(took);
    state.SetIterationTime(took / 1000);
  }
  state.counters["upload_ms_max"] = *std::max_element(ms.begin(), ms.end());
  state.counters["upload_ms_median"] = percentile(ms, 0.5);
}

BENCHMARK(BM_RankingRequests)->Arg(kServerThreads)->Iterations(wompel::bench::iterations(1))->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GhostUpload)->Iterations(wompel::bench::iterations(20))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()

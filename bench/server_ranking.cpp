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

#include "server_bench.h"

namespace {

using namespace wompel::bench;

// Argument: keep-alive connections, each driven by its own thread in a
// closed loop. Many connections are bench/server_http_vs_nginx.sh's part.
void BM_RankingRequests(benchmark::State& state) {
  // Built before the loop, so whatever it costs stays out of the figures: only the time passed to
  // SetIterationTime counts.
  SeededServer seeded;
  const auto& keys = seeded.keys;
  const int port = seeded.server->port;
  const auto connections = static_cast<std::size_t>(state.range(0));

  for (auto _ : state) {
    // The threads spin on go until all of them exist, which keeps their creation out of the
    // measurement. They look at stop only between requests, so a request in flight is still
    // finished and recorded.
    std::atomic<bool> go{false}, stop{false};
    // One list per thread, so recording a latency needs no lock; the lists are read only after the
    // threads are joined.
    std::vector<std::vector<double>> lat(connections);
    std::vector<std::thread> load;
    std::atomic<long> failures{0};
    for (std::size_t t = 0; t < connections; ++t) {
      load.emplace_back([&, t] {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        // Seeding with the thread index gives each thread its own sequence of players and repeats
        // the same sequences on the next run.
        std::mt19937 rng(static_cast<unsigned>(t));
        std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
        while (!go) std::this_thread::yield();
        while (!stop) {
          const httplib::Headers h = {{"apitoken", kToken}, {"Cache-Control", "no-cache"}, {"nickname", keys[pick(rng)]}};
          const auto t0 = Clock::now();
          auto r = c.Get("/api/v2/highscore/wompelcar/money/ranking", h);
          const auto t1 = Clock::now();
          // A 200 reply must also hold a "me" member to pass. The latency is recorded either way,
          // so requests and req_per_s include failed replies and belong beside failures.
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
    // Taken after the joins, so it covers the requests that outlast stop, which are in the lists
    // too. With 20,000 requests and a last reply 50 ms after a 2 s window, the rate is 20,000 /
    // 2.05, about 9,756 per second.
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
  // The registration reply supplies both things the uploads send back: the nickname in its body
  // and this secret in a header.
  const std::string secret = created->get_header_value("X-Player-Secret");
  std::vector<double> ms;
  int points = 100;
  for (auto _ : state) {
    // Built before t0, so serializing the body is not timed. Braced elements are evaluated in
    // order, so the ghost sees the raised points: the first upload has 101 points and, as 101 % 26
    // is 23, a ghost of 4,194,304 times 'x'. Each upload thus beats the last score and differs in
    // content.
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
    // Manual time is in seconds: 25 ms is passed as 0.025.
    state.SetIterationTime(took / 1000);
  }
  // Needs at least one entry in ms; a refused upload has already returned, so each iteration that
  // leads here added one.
  state.counters["upload_ms_max"] = *std::max_element(ms.begin(), ms.end());
  state.counters["upload_ms_median"] = percentile(ms, 0.5);
}

// An iteration lasts a whole kSeconds window, so the count is set here instead of letting the
// library repeat until its minimum time is reached.
BENCHMARK(BM_RankingRequests)->Arg(kServerThreads)->Iterations(wompel::bench::iterations(1))->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_GhostUpload)->Iterations(wompel::bench::iterations(20))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()

// The ranking web page beside the game's JSON ranking route, both against a
// real wompelcar-server process holding 100,000 players, driven from this
// process over 127.0.0.1 with keep-alive connections. The page should stay
// within 2x of the JSON route (compare req_per_s and p99_ms of the runs).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWOMPEL_BENCH=ON
//   cmake --build build-bench --target bench_server_web_pages wompelcar-server
//   build-bench/bin/bench_server_web_pages
//
// Counters per route: req_per_s, p50_ms, p99_ms, failures.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "server_bench.h"

namespace {

using namespace wompel::bench;

enum Route { kJsonRanking, kRankingPage, kRankingPageDeep, kPublicJson };

void BM_Route(benchmark::State& state) {
  static SeededServer seeded;  // one seeding and one server for every route
  const auto& keys = seeded.keys;
  const int port = seeded.server->port;
  const auto route = static_cast<Route>(state.range(0));
  const auto connections = static_cast<std::size_t>(kServerThreads);

  for (auto _ : state) {
    std::atomic<bool> go{false}, stop{false};
    std::atomic<long> failures{0};
    std::vector<std::vector<double>> lat(connections);
    std::vector<std::thread> load;
    for (std::size_t t = 0; t < connections; ++t) {
      load.emplace_back([&, t] {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        std::mt19937 rng(static_cast<unsigned>(t));
        std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
        std::uniform_int_distribution<int> page(1, kPlayers / 50);
        while (!go) std::this_thread::yield();
        while (!stop) {
          httplib::Headers h = {{"Cache-Control", "no-cache"}};
          std::string path;
          switch (route) {
            case kJsonRanking:
              h.emplace("apitoken", kToken);
              h.emplace("nickname", keys[pick(rng)]);
              path = "/api/v2/highscore/wompelcar/money/ranking";
              break;
            case kRankingPage: path = "/"; break;
            case kRankingPageDeep: path = "/?seite=" + std::to_string(page(rng)); break;
            case kPublicJson: path = "/api/v2/public/ranking"; break;
          }
          const auto t0 = Clock::now();
          auto r = c.Get(path, h);
          const auto t1 = Clock::now();
          if (!r || r->status != 200) ++failures;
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
    state.counters["req_per_s"] = static_cast<double>(all.size()) / elapsed;
    state.counters["p50_ms"] = percentile(all, 0.50);
    state.counters["p99_ms"] = percentile(all, 0.99);
    state.counters["failures"] = static_cast<double>(failures.load());
    if (failures.load() > 0) {
      state.SkipWithError("requests failed");
      return;
    }
  }
}

BENCHMARK(BM_Route)
    ->ArgName("route")
    ->Arg(kJsonRanking)      // the game's ranking route (the reference)
    ->Arg(kRankingPage)      // the ranking page, first 50
    ->Arg(kRankingPageDeep)  // a random one of the 2,000 pages
    ->Arg(kPublicJson)       // the page's JSON
    ->Iterations(iterations(1))
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()

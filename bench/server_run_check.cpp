// The server's plausibility check of a ten-minute run (30,000 samples: the
// brewery's bot run, then standing at the finish), against reading the same
// ghost text alone in the same process. Budget: 5 ms per check.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "net/protocol/GhostText.h"
#include "server/RunCheck.h"

using namespace wompel;

namespace {

struct TenMinutes {
  std::shared_ptr<const server::LevelData> data = server::LevelData::load(server::LevelData::defaultDir());
  const server::LevelFacts* level = data->find("Brauerei1");
  std::string ghost;
  TenMinutes() {
    if (!level || !level->bot) return;
    auto t = parseGhostText(level->bot->ghost);
    if (!t) return;
    t->positions.resize(server::kMaxSamples, t->positions.back());
    t->rotations.resize(server::kMaxSamples, t->rotations.back());
    ghost = buildGhostText(t->positions, t->rotations, 0, 0, 0, 0);
  }
};

const TenMinutes& run() {
  static const TenMinutes r;
  return r;
}

void BM_RunCheckTenMinutes(benchmark::State& state) {
  const TenMinutes& r = run();
  if (r.ghost.empty()) {
    state.SkipWithError("no shipped level data for Brauerei1");
    return;
  }
  for (auto _ : state) {
    std::string reason = server::checkRun(*r.level, r.ghost, r.level->bot->points);
    if (!reason.empty()) {
      state.SkipWithError(reason.c_str());
      return;
    }
    benchmark::DoNotOptimize(reason);
  }
  state.counters["samples"] = static_cast<double>(server::kMaxSamples);
  state.counters["bytes"] = static_cast<double>(r.ghost.size());
}
BENCHMARK(BM_RunCheckTenMinutes)->Unit(benchmark::kMillisecond);

// The reference: the game's ghost reader on the same text, which the check runs first.
void BM_ReadGhostTenMinutes(benchmark::State& state) {
  const TenMinutes& r = run();
  for (auto _ : state) {
    auto t = parseGhostText(r.ghost);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_ReadGhostTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()

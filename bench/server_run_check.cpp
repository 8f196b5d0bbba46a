// The server's plausibility check of the longest run the brewery takes (its
// bot run, then standing at the finish), against reading the same ghost text
// alone in the same process. Budget: 5 ms per check.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "net/protocol/GhostText.h"
#include "server/RunCheck.h"

using namespace wompel;

namespace {

struct LongestRun {
  std::shared_ptr<const server::LevelData> data = server::LevelData::load(server::LevelData::defaultDir());
  const server::LevelFacts* level = data->find("Brauerei1");
  std::string ghost;
  LongestRun() {
    if (!level || !level->bot) return;
    auto t = parseGhostText(level->bot->ghost);
    if (!t) return;
    t->positions.resize(server::maxSamplesFor(*level), t->positions.back());
    t->rotations.resize(server::maxSamplesFor(*level), t->rotations.back());
    ghost = buildGhostText(t->positions, t->rotations, 0, 0, 0, 0);
  }
};

const LongestRun& run() {
  static const LongestRun r;
  return r;
}

void BM_RunCheckLongestRun(benchmark::State& state) {
  const LongestRun& r = run();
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
  state.counters["samples"] = static_cast<double>(server::maxSamplesFor(*r.level));
  state.counters["bytes"] = static_cast<double>(r.ghost.size());
}
BENCHMARK(BM_RunCheckLongestRun)->Unit(benchmark::kMillisecond);

// The reference: the game's ghost reader on the same text, which the check runs first.
void BM_ReadGhostLongestRun(benchmark::State& state) {
  const LongestRun& r = run();
  for (auto _ : state) {
    auto t = parseGhostText(r.ghost);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_ReadGhostLongestRun)->Unit(benchmark::kMillisecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()

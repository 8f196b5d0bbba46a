// The score server's re-run of an uploaded race: each level's shipped bot run
// verified from its inputs on one thread (a fresh headless engine, the level
// scene loaded, the race driven to its completion, the ghost text compared),
// so the rate is what one core sustains. Figures in docs/server-api.md ("Verification").
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "server/RunCheck.h"
#include "verify/RunVerification.h"

using namespace wompel;

namespace {

const server::LevelData& levels() {
  static const auto data = server::LevelData::load(server::LevelData::defaultDir());
  return *data;
}

void BM_VerifyBotRun(benchmark::State& state) {
  const auto index = static_cast<size_t>(state.range(0));
  if (index >= levels().levels().size() || !levels().levels()[index].bot) {
    state.SkipWithError(("no bot run for level " + std::to_string(index) + ": " + levels().error()).c_str());
    return;
  }
  const server::LevelFacts& l = levels().levels()[index];
  state.SetLabel(l.scene);
  for (auto _ : state) {
    const server::RunVerdict v = verifyRun(WOMPEL_SOURCE_ASSET_DIR, l.scene, l.bot->ghost, l.bot->inputs, l.bot->points);
    if (v.kind != server::RunVerdict::Kind::Verified) {
      state.SkipWithError(v.reason.c_str());
      return;
    }
  }
  state.counters["verifications_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_VerifyBotRun)
    ->DenseRange(0, 8)
    ->Iterations(wompel::bench::iterations(5))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

WOMPEL_BENCHMARK_MAIN();

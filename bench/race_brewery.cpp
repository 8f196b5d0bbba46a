// The brewery race headless from the intro to the completion screen: update,
// physics, triggers, videos and UI of the real level scene, one physics step
// per frame. Reports the mean time of a frame (budget: 0.5 ms).
//
// The game's own autopilot drives (the bot of --autopilot, which follows the
// track as it changes), and the race gets spare lives, so a crash costs time
// but never ends the run before the finish.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <chrono>

#include "app/GameAssembly.h"
#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"
#include "race/IngameManager.h"
#include "race/Autopilot.h"

using namespace wompel;

namespace {

struct Race {
  MemorySettingsStore settings;
  Engine engine{[this] {
    EngineOptions o;
    o.settings = &settings;
    return o;
  }()};
  Race() {
    engine.log().setEchoToStderr(false);
    settings.setInt("ValdoreckWompelCarMusic", 1);
    settings.setInt("ValdoreckWompelCarSounds", 1);
    installGame(engine);
    installAutopilot(engine);
    engine.scenes().loadScene("levelBrauerei");
    engine.runFrame(0);
    engine.runFrame(0);
  }
  IngameManager& igm() { return *engine.findWithTag("IngameManager")->getComponent<IngameManager>(); }
};

void BM_BreweryRace(benchmark::State& state) {
  long frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Race race;
    IngameManager& m = race.igm();
    const float dt = race.engine.time().fixedDeltaTime();
    bool spare = false;
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    long n = 0;
    while (!m.completionscreenShown && n < 20000) {
      if (!spare && m.level && m.level->activeInHierarchy()) {
        m.lifes += 97;
        spare = true;
      }
      race.engine.runFrame(dt);
      ++n;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    frames += n;
    if (!m.completionscreenShown) {
      state.SkipWithError("the race did not reach the completion screen");
      return;
    }
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
  state.counters["ms_per_frame"] = benchmark::Counter(frames ? 1000.0 * seconds / static_cast<double>(frames) : 0);
}
BENCHMARK(BM_BreweryRace)->Unit(benchmark::kMillisecond)->Iterations(wompel::bench::iterations(5));

}  // namespace

WOMPEL_BENCHMARK_MAIN()

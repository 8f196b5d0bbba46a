// The autopilot's whole race of each of the nine levels headless (budget: at
// most 0.5 ms per frame on average, each run at least 200 times faster than
// real time), and one rendered frame of the brewery and of the longest level,
// Frankfurt, at 1280 x 720 with the software renderer (budget: 5 ms), beside
// a reference frame in the same process that only fills the screen and
// presents it, so the ratio holds on a busy machine.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/GameAssembly.h"
#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/Gfx.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/device/DeviceModule.h"
#include "race/IngameManager.h"
#include "race/Autopilot.h"

namespace {

using namespace wompel;

struct Level {
  MemorySettingsStore settings;
  std::unique_ptr<Engine> engine;
  Level(const char* scene, bool rendered) {
    EngineOptions eo;
    eo.settings = &settings;
    engine = std::make_unique<Engine>(eo);
    settings.setInt("ValdoreckWompelCarSounds", 1);
    PresentationOptions po;
    po.headless = true;
    po.offscreen = rendered;
    po.width = 1280;
    po.height = 720;
    installGame(*engine, {}, po);
    installAutopilot(*engine);
    if (!engine->scenes().loadScene(scene)) throw std::runtime_error(std::string("no scene ") + scene);
    engine->runFrame(0);
  }
  IngameManager& igm() { return *engine->findWithTag("IngameManager")->getComponent<IngameManager>(); }
};

constexpr float kFrame = 1.0f / 60.0f;
// In the order of play; the last is the longest.
constexpr const char* kScenes[] = {"levelBrauerei", "levelVelmarn", "levelTrier", "levelSaarbr\xC3\xBC" "cken",
                                   "levelKarlsruhe", "levelHeidelberg", "levelMannheim", "levelMainz",
                                   "levelFrankfurt"};

void BM_AutopilotRace(benchmark::State& state) {
  const char* scene = kScenes[state.range(0)];
  state.SetLabel(scene);
  long frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Level level(scene, false);
    IngameManager& m = level.igm();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    long n = 0;
    while (!m.playerHasFinished && !m.isGameOver && n < 60 * 200) {
      level.engine->runFrame(kFrame);
      ++n;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames += n;
    if (!m.playerHasFinished) {
      state.SkipWithError(m.isGameOver ? "the autopilot lost all its lives" : "the autopilot did not reach the finish");
      return;
    }
    state.PauseTiming();
    level.engine.reset();
    state.ResumeTiming();
  }
  if (frames == 0) return;
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["ms_per_frame"] = 1000.0 * seconds / static_cast<double>(frames);
  state.counters["x_real_time"] = (static_cast<double>(frames) * kFrame) / seconds;
}
BENCHMARK(BM_AutopilotRace)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(wompel::bench::iterations(3));

void BM_RenderedFrame(benchmark::State& state) {
  const char* scene = kScenes[state.range(0)];
  state.SetLabel(scene);
  Level level(scene, true);
  // Into the running race, where the scenery, obstacles and the car are on screen.
  for (int i = 0; i < 700; ++i) level.engine->runFrame(kFrame);
  for (auto _ : state) {
    level.engine->runFrame(kFrame);
    if (level.igm().playerHasFinished) {
      state.SkipWithError("the race ended while measuring");
      break;
    }
  }
}
BENCHMARK(BM_RenderedFrame)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(wompel::bench::iterations(1500));

void BM_ReferenceFrame(benchmark::State& state) {
  GfxOptions o;
  o.offscreen = true;
  std::string error;
  std::unique_ptr<Gfx> gfx = Gfx::create(o, error);
  if (!gfx) {
    state.SkipWithError(("no software renderer: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    gfx->clear({0.31f, 0.69f, 0.93f, 1});
    gfx->present();
  }
}
BENCHMARK(BM_ReferenceFrame)->Unit(benchmark::kMillisecond)->Iterations(wompel::bench::iterations(1500));

}  // namespace

WOMPEL_BENCHMARK_MAIN()

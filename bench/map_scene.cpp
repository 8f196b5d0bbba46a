// One frame of the level map (update + draw + present) at 1280 x 720 with the
// software renderer: zoomed in on a town while the unlock fade runs, zoomed
// out over the whole region, and with the mode screen open. The demo scene's
// frame runs beside it as the reference.
#include <benchmark/benchmark.h>

#include "app/GameAssembly.h"
#include "data/SettingsKeys.h"
#include "map/LevelLoader.h"
#include "platform/MemorySettingsStore.h"
#include "platform/RenderTestSupport.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/UiSystem.h"
#include "platform/present/device/DeviceModule.h"

namespace {

using namespace wompel;

struct MapEngine {
  MemorySettingsStore store;
  std::unique_ptr<Engine> engine;
  explicit MapEngine(int highest) {
    store.setInt(keys::HighestLevelCompleted, highest);
    store.setInt(keys::HighestLevelCompletedAnimation, -1);
    store.setInt(keys::LastLevelSelected, highest + 1);
    EngineOptions eo;
    eo.settings = &store;
    engine = std::make_unique<Engine>(eo);
    DeviceOptions d;
    d.offline = true;
    PresentationOptions po;
    po.offscreen = true;
    po.width = 1280;
    po.height = 720;
    installGame(*engine, d, po);
    engine->scenes().loadScene("MapScene");
    frames(120);  // zoomed in, textures made
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->runFrame(1.0f / 60);
  }
  LevelLoader& loader() { return *engine->find(LevelLoader::kObjectName)->getComponent<LevelLoader>(); }
};

void BM_MapZoomedIn(benchmark::State& state) {
  MapEngine m(3);
  for (auto _ : state) m.engine->runFrame(1.0f / 60);
}
BENCHMARK(BM_MapZoomedIn)->Unit(benchmark::kMillisecond);

void BM_MapZoomedOut(benchmark::State& state) {
  MapEngine m(3);
  m.loader().zoom(false);
  m.frames(200);
  for (auto _ : state) m.engine->runFrame(1.0f / 60);
}
BENCHMARK(BM_MapZoomedOut)->Unit(benchmark::kMillisecond);

void BM_MapModeScreen(benchmark::State& state) {
  MapEngine m(3);
  GameObject* open = m.engine->find("Canvas/MapParent/Map/Levels/Karlsruhe/Open");
  m.engine->system<UiSystem>()->setSelected(open);
  m.loader().showSingleplayerMultiplayerScreen();
  m.frames(5);
  for (auto _ : state) m.engine->runFrame(1.0f / 60);
}
BENCHMARK(BM_MapModeScreen)->Unit(benchmark::kMillisecond);

void BM_DemoSceneReference(benchmark::State& state) {
  test::PresentEngine e(1280, 720, true);
  e->scenes().loadScene("demo");
  e.frames(30);
  for (auto _ : state) e->runFrame(1.0f / 60.0f);
}
BENCHMARK(BM_DemoSceneReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

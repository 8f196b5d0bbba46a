// Costs against the amount of work: the brewery race headless (update +
// physics, the autopilot driving) with the whole track (ground, static and
// dynamic obstacles, pickups, zones, scenery) copied 1, 10 and 100 times, each
// copy on its own ground far below the raced one, so nothing of a copy meets
// the car. Budgets: ten copies at most 12x the frame of one
// (BM_ScaledBreweryFrame, Arg = copies); a hundred copies of the track's static
// objects (everything without a body of its own) within 0.5 ms a frame
// (BM_ScaledBreweryStaticFrame/100). Compare ms_per_frame across the rows.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <box2d/box2d.h>

#include <chrono>

#include "app/GameAssembly.h"
#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/present/PresentationModule.h"
#include "race/IngameManager.h"
#include "track/ScrollingBackground.h"
#include "race/Autopilot.h"

using namespace wompel;

namespace {

// Takes what moves out of a copy: the objects with a body (the dynamic
// obstacles) and the scenery, which follows the camera every step.
void keepStaticOnly(Engine& engine, GameObject& copy) {
  for (int i = 0; i < copy.childCount(); ++i) {
    GameObject* c = copy.child(i);
    if (c->getComponentInChildren<Rigidbody2D>(true) || c->getComponentInChildren<ScrollingBackground>(true))
      engine.destroy(c);
  }
}

void scaledBrewery(benchmark::State& state, bool staticOnly) {
  const int copies = static_cast<int>(state.range(0));
  MemorySettingsStore settings;
  EngineOptions o;
  o.settings = &settings;
  Engine engine(o);
  engine.log().setEchoToStderr(false);
  installGame(engine);
  installAutopilot(engine);
  if (!engine.scenes().loadScene("levelBrauerei")) {
    state.SkipWithError("levelBrauerei does not load");
    return;
  }
  engine.runFrame(0);
  engine.runFrame(0);
  auto* igm = engine.findWithTag("IngameManager")->getComponent<IngameManager>();
  const float dt = engine.time().fixedDeltaTime();
  for (int i = 0; i < 3000 && !(igm->level && igm->level->activeInHierarchy()); ++i) engine.runFrame(dt);
  if (!igm->level || !igm->level->activeInHierarchy()) {
    state.SkipWithError("the race did not start");
    return;
  }
  igm->lifes += 97;  // crashes cost time, never the run
  for (int k = 1; k < copies; ++k) {
    Vec3 at = igm->level->transform().position() + Vec3{0, -80.0f * static_cast<float>(k), 0};
    GameObject* copy = engine.instantiate(*igm->level, at);
    if (!copy) {
      state.SkipWithError("the track cannot be copied");
      return;
    }
    if (staticOnly) keepStaticOnly(engine, *copy);
  }
  engine.runFrame(dt);  // the copies wake up
  long frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    if (igm->completionscreenShown || igm->isGameOver) {
      state.SkipWithError("the race ended while measuring");
      return;
    }
    auto t0 = std::chrono::steady_clock::now();
    engine.runFrame(dt);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++frames;
  }
  state.counters["ms_per_frame"] = frames ? 1000.0 * seconds / static_cast<double>(frames) : 0;
  state.counters["behaviours"] = static_cast<double>(engine.liveBehaviourCount());
  // What the physics step has to look at: awake bodies and Box2D's contacts
  // (pairs of fixtures whose boxes overlap, touching or not).
  int awake = 0;
  b2World& world = engine.system<PhysicsWorld>()->box2d();
  for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) awake += b->IsAwake() && b->GetType() != b2_staticBody;
  state.counters["awake_bodies"] = awake;
  state.counters["contacts"] = world.GetContactCount();
}

void BM_ScaledBreweryFrame(benchmark::State& state) { scaledBrewery(state, false); }
BENCHMARK(BM_ScaledBreweryFrame)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(wompel::bench::iterations(600))
    ->Unit(benchmark::kMillisecond);

void BM_ScaledBreweryStaticFrame(benchmark::State& state) { scaledBrewery(state, true); }
BENCHMARK(BM_ScaledBreweryStaticFrame)
    ->Arg(100)
    ->Iterations(wompel::bench::iterations(600))
    ->Unit(benchmark::kMillisecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()

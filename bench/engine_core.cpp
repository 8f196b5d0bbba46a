// The engine core's own cost: one frame with 1,000 objects that each carry one
// empty behaviour (budget: 0.1 ms per frame), and loading a scene file of 1,000
// objects. Headless, no physics or presentation systems.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <string>

#include "platform/Engine.h"
#include "platform/SceneLoader.h"

namespace {

using namespace wompel;

class Empty : public Behaviour {
public:
  float value = 0;
  Ref<GameObject> target;
  WOMPEL_COMPONENT(Empty)
  static void fields(FieldList<Empty>& f) { f.add("value", &Empty::value).add("target", &Empty::target); }

protected:
  void update() override {}
  void fixedUpdate() override {}
  void lateUpdate() override {}
};

EngineOptions quietOptions() {
  EngineOptions o;
  o.registerEngineTypes = false;
  return o;
}

void BM_FrameWith1000EmptyBehaviours(benchmark::State& state) {
  Engine engine(quietOptions());
  for (int i = 0; i < 1000; ++i) engine.createObject("o" + std::to_string(i))->addComponent<Empty>();
  engine.runFrame(1.0f / 60);  // starts
  for (auto _ : state) engine.runFrame(1.0f / 60);
  state.counters["behaviours"] = static_cast<double>(engine.liveBehaviourCount());
}
BENCHMARK(BM_FrameWith1000EmptyBehaviours)->Unit(benchmark::kMicrosecond);

std::string sceneWith1000Objects() {
  std::string s = R"({ "format": 1, "name": "Big", "objects": [)";
  for (int i = 0; i < 1000; ++i) {
    if (i) s += ",";
    // Every tenth object is a parent of the next nine, each referring to its parent.
    s += R"({ "name": "o)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i) + R"(, 1],
      "components": [ { "type": "Empty", "value": 0.5, "target": { "ref": "o)" + std::to_string(i - i % 10) +
         R"(" } } ] })";
  }
  return s + "] }";
}

void BM_LoadSceneOf1000Objects(benchmark::State& state) {
  Engine engine(quietOptions());
  engine.types().add<Empty>();
  std::string text = sceneWith1000Objects();
  for (auto _ : state) {
    LoadedScene scene = SceneLoader(engine).loadSceneText(text, "big.json");
    benchmark::DoNotOptimize(scene.roots.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadSceneOf1000Objects)->Unit(benchmark::kMillisecond);

// Copying a small tree (a pickup, a crash car) and removing it again.
void BM_InstantiateTreeOf10(benchmark::State& state) {
  Engine engine(quietOptions());
  engine.types().add<Empty>();
  GameObject* root = engine.createObject("root");
  root->setActive(false);
  for (int i = 0; i < 9; ++i) engine.createObject("c", root)->addComponent<Empty>()->target = root;
  for (auto _ : state) {
    GameObject* copy = engine.instantiate(*root);
    engine.destroy(copy);
    engine.runFrame(0);
  }
}
BENCHMARK(BM_InstantiateTreeOf10)->Unit(benchmark::kMicrosecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()

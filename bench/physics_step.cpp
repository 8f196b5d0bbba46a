// One physics step of a level-sized world: a 2,000-point chain ground, a car,
// 200 static obstacles, 50 dynamic bodies and 100 trigger areas.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/WheelJoint2D.h"

using namespace wompel;

namespace {

// A zone that listens, like the game's speed and gravity zones.
class Listener : public Behaviour {
public:
  WOMPEL_COMPONENT(Listener)
  int reports = 0;
  void onTriggerEnter2D(Collider2D&) override { ++reports; }
  void onTriggerStay2D(Collider2D&) override { ++reports; }
  void onTriggerExit2D(Collider2D&) override { ++reports; }
};

float groundY(float x) { return 1.5f * std::sin(x * 0.05f) + 0.4f * std::sin(x * 0.31f); }

GameObject* wheel(Engine& e, GameObject* car, const char* name, float x, Rigidbody2D* chassis) {
  GameObject* w = e.createObject(name, car);
  w->setLayer(car->layer());
  w->transform().setLocalPosition({x, -0.45f, 0});
  w->addComponent<Rigidbody2D>()->setMass(0.5f);
  w->addComponent<CircleCollider2D>()->setRadius(0.4f);
  auto* j = w->addComponent<WheelJoint2D>();
  j->setConnectedBody(chassis);
  j->setUseMotor(true);
  j->setMotor({-540, 200});
  j->setSuspension({0.7f, 6, 90});
  return w;
}

// A level as the car meets it. Touching an obstacle is a crash in the game,
// which a step benchmark cannot play out, so the car's layer passes through the
// obstacles' layer: the pairs are still found and filtered every step.
void build(Engine& e) {
  const int player = Layers::nameToLayer("Player"), obstacle = Layers::nameToLayer("Obstacle");
  e.system<PhysicsWorld>()->ignoreLayerCollision(player, obstacle);
  GameObject* ground = e.createObject("Ground");
  ground->setLayer(Layers::nameToLayer("Ground"));
  std::vector<Vec2> pts;
  for (int i = 0; i < 2000; ++i) pts.push_back({i * 1.0f - 20, groundY(i * 1.0f - 20)});
  ground->addComponent<EdgeCollider2D>()->setPoints(pts);

  GameObject* car = e.createObject("Car");
  car->setTag("Player");
  car->setLayer(player);
  car->transform().setPosition({0, groundY(0) + 1.2f, 0});
  auto* body = car->addComponent<Rigidbody2D>();
  body->setMass(4);
  car->addComponent<BoxCollider2D>()->setSize({2, 0.5f});
  wheel(e, car, "FrontWheel", 0.8f, body);
  wheel(e, car, "BackWheel", -0.8f, body);

  for (int i = 0; i < 200; ++i) {
    GameObject* o = e.createObject("Kiste");
    o->setLayer(obstacle);
    float x = 15 + i * 9.0f;
    o->transform().setPosition({x, groundY(x) + 0.5f, 0});
    o->addComponent<BoxCollider2D>();
  }
  for (int i = 0; i < 50; ++i) {
    GameObject* o = e.createObject("Fass");
    o->setLayer(obstacle);
    float x = 20 + i * 35.0f;
    o->transform().setPosition({x, groundY(x) + 0.55f, 0});
    o->addComponent<Rigidbody2D>();
    o->addComponent<CircleCollider2D>();
  }
  for (int i = 0; i < 100; ++i) {
    GameObject* o = e.createObject("Zone");
    float x = 10 + i * 18.0f;
    o->transform().setPosition({x, groundY(x) + 1.0f, 0});
    auto* c = o->addComponent<BoxCollider2D>();
    c->setSize({3, 3});
    c->setIsTrigger(true);
    o->addComponent<Listener>();
  }
}

struct Level {
  Engine engine;
  PhysicsWorld* world = nullptr;
  GameObject* car = nullptr;
  int steps = 0;
  float farthest = 0;

  Level() {
    installPhysics(engine);
    build(engine);
    world = engine.system<PhysicsWorld>();
    car = engine.find("Car");
    for (int i = 0; i < 100; ++i) world->step(0.02f);  // settle: crates at rest, car driving
  }
  // One step; every 30 s of track the car starts over, so it is always on the move.
  void step() {
    world->step(0.02f);
    if (++steps % 1500 == 0) {
      farthest = std::max(farthest, car->transform().position().x);
      car->transform().setPosition({0, groundY(0) + 1.2f, 0});
      car->transform().setEulerZ(0);
    }
  }
  void report(benchmark::State& state) {
    state.counters["bodies"] = world->box2dBodyCount();
    state.counters["carReach"] = farthest;  // metres driven in 30 s, best run
    int awake = 0;
    for (auto* b : engine.findObjectsOfType<Rigidbody2D>()) awake += b->isAwake();
    state.counters["awake"] = awake;
  }
};

void BM_PhysicsStep(benchmark::State& state) {
  Level level;
  for (auto _ : state) level.step();
  level.report(state);
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

// The worst case: nothing is allowed to sleep.
void BM_PhysicsStepAllAwake(benchmark::State& state) {
  Level level;
  auto bodies = level.engine.findObjectsOfType<Rigidbody2D>();
  for (auto _ : state) {
    for (auto* b : bodies) b->wakeUp();
    level.step();
  }
  level.report(state);
}
BENCHMARK(BM_PhysicsStepAllAwake)->Unit(benchmark::kMicrosecond);

}  // namespace

WOMPEL_BENCHMARK_MAIN()

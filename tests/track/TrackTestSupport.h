#pragma once
// A headless flat test track from tests/data/track (the real prefabs, sprites
// and sounds): the car, a camera following it, a disabled race manager and the
// audio manager. Tests place the track objects they need as prefabs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/GameAssembly.h"
#include "audio/AudioManager.h"
#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/WheelJoint2D.h"
#include "platform/present/PresentationModule.h"
#include "race/IngameManager.h"
#include "support/EngineTestSupport.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel::test {

struct TrackWorld {
  MemorySettingsStore settings;
  Engine engine;
  std::unique_ptr<LogCapture> log;

  static EngineOptions options(MemorySettingsStore& s) {
    EngineOptions o = optionsWithAssets("track");
    o.settings = &s;
    return o;
  }
  // `before` runs before the scene loads (stored equipment, for example).
  explicit TrackWorld(const std::function<void(MemorySettingsStore&)>& before = {}, const char* scene = "trackFlat")
      : engine(options(settings)) {
    settings.setInt("ValdoreckWompelCarMusic", 0);
    settings.setInt("ValdoreckWompelCarSounds", 1);
    if (before) before(settings);
    log = std::make_unique<LogCapture>(engine.log());
    installGame(engine);
    EXPECT_TRUE(engine.scenes().loadScene(scene)) << scene;
    engine.runFrame(0);
  }
  // Frames of one physics step each.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame(engine.time().fixedDeltaTime());
  }
  bool until(const std::function<bool()>& done, int limit = 1500) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      frames(1);
    }
    return done();
  }
  GameObject* place(const char* prefab, Vec3 at, const char* name = nullptr) {
    GameObject* o = engine.instantiatePrefab(prefab, at);
    EXPECT_NE(o, nullptr) << prefab;
    if (o && name) o->setName(name);
    return o;
  }
  GameObject* car() { return engine.scenes().activeScene().findPath("WompelCar"); }
  WompelCarMovement& ctl() { return *car()->getComponent<WompelCarMovement>(); }
  Rigidbody2D& body() { return *car()->getComponent<Rigidbody2D>(); }
  float motorSpeed(int wheel) { return ctl().wheels[static_cast<size_t>(wheel)]->motor().motorSpeed; }
  IngameManager& igm() { return *engine.findWithTag("IngameManager")->getComponent<IngameManager>(); }
  AudioManager& audio() { return *AudioManager::find(engine); }
  int starts(const std::string& name) {
    for (auto& s : audio().sounds)
      if (s.name == name) return s.startCount();
    ADD_FAILURE() << "no sound " << name;
    return -1;
  }
  // The race manager was told of a crash.
  bool crashed() { return igm().isCrashed; }
};

}  // namespace wompel::test

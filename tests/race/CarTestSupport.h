#pragma once
// A headless level: physics, presentation (headless audio), the game's
// behaviours, and a scene from tests/data/car built from the real prefabs.
#include <gtest/gtest.h>

#include <string>

#include "app/GameAssembly.h"
#include "audio/AudioManager.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/present/PresentationModule.h"
#include "race/IngameManager.h"
#include "support/EngineTestSupport.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel::test {

struct CarWorld {
  MemorySettingsStore settings;
  Engine engine;
  PhysicsWorld* physics = nullptr;
  ScriptedInput* input = nullptr;

  static EngineOptions options(MemorySettingsStore& s) {
    EngineOptions o = optionsWithAssets("car");
    o.settings = &s;
    return o;
  }
  // wheels: the stored wheels index the car reads at start-up.
  explicit CarWorld(const char* scene, bool soundOn = true, int wheels = 0) : engine(options(settings)) {
    settings.setInt("ValdoreckWompelCarMusic", soundOn ? 1 : 0);
    settings.setInt("ValdoreckWompelCarSounds", soundOn ? 1 : 0);
    settings.setInt("ValdoreckWompelCarCurrentWheels", wheels);
    installGame(engine);
    engine.types().add<IngameManager>();
    physics = engine.system<PhysicsWorld>();
    input = engine.emplaceSystem<ScriptedInput>();
    EXPECT_TRUE(engine.scenes().loadScene(scene)) << scene;
    engine.runFrame(0);
  }
  // Frames of one physics step each.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame(engine.time().fixedDeltaTime());
  }
  // A key pressed in the next frame, which runs.
  void press(Key key) {
    input->press(input->framesSeen() + 1, key);
    frames(1);
  }
  GameObject* car() { return engine.find("WompelCar"); }
  Rigidbody2D& body() { return *ctl().gameObject().getComponent<Rigidbody2D>(); }
  WompelCarMovement& ctl() { return *engine.scenes().activeScene().findPath("WompelCar")->getComponent<WompelCarMovement>(); }
  IngameManager& igm() { return *engine.findWithTag("IngameManager")->getComponent<IngameManager>(); }
  AudioManager& audio() { return *AudioManager::find(engine); }
  int starts(const std::string& name) {
    for (auto* list : {&audio().sounds, &audio().music})
      for (auto& s : *list)
        if (s.name == name) return s.startCount();
    ADD_FAILURE() << "no sound " << name;
    return -1;
  }
  // Runs until the car stands on the ground and has come up to speed.
  void settle(int n = 60) { frames(n); }
};

}  // namespace wompel::test

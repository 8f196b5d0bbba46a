#pragma once
// The brewery level, headless: physics, presentation (headless audio and
// device), the game's behaviours, an in-memory settings store, scripted input
// and a log capture. Frames are one physics step long.
//
// By default the scene comes from tests/data/race: the shipped level scene
// (the same template, car, pickups, checkpoints and finish) on a fixed track of
// its own, so that work on the shipped track does not move these tests.
// realLevel() loads the shipped scene itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/RegisterBehaviours.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/Camera.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/VideoPlayer.h"
#include "platform/present/device/Device.h"
#include "platform/present/device/DeviceModule.h"
#include "race/IngameManager.h"
#include "support/EngineTestSupport.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel::test {

struct RaceOptions {
  std::string scene = "levelBrauerei";
  // Empty: the real assets; else tests/data/<area> (scenes of its own beside the real prefabs).
  std::string assetArea = "race";
  bool music = true;
  bool online = true;
  bool challenge = false;
  int screenWidth = 1920, screenHeight = 1080;
  // Draw with the software renderer (pictures of the screens).
  bool offscreen = false;
  // Runs before the scene loads (stored settings, extra systems).
  std::function<void(Engine&, MemorySettingsStore&)> before;
};

inline RaceOptions realLevel() {
  RaceOptions o;
  o.assetArea.clear();
  return o;
}

struct RaceWorld {
  MemorySettingsStore settings;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LogCapture> log;
  ScriptedInput* input = nullptr;
  Device* device = nullptr;

  explicit RaceWorld(RaceOptions o = {}) {
    EngineOptions eo = o.assetArea.empty() ? EngineOptions{} : optionsWithAssets(o.assetArea);
    eo.settings = &settings;
    engine = std::make_unique<Engine>(eo);
    log = std::make_unique<LogCapture>(engine->log());
    settings.setInt("ValdoreckWompelCarMusic", o.music ? 1 : 0);
    settings.setInt("ValdoreckWompelCarSounds", 1);
    settings.setInt("isMultiplayerActive", o.challenge ? 1 : 0);
    DeviceOptions d;
    d.offline = !o.online;
    d.screenWidth = o.screenWidth;
    d.screenHeight = o.screenHeight;
    device = &installDevice(*engine, d);
    installPhysics(*engine);
    PresentationOptions po;
    po.width = o.screenWidth;
    po.height = o.screenHeight;
    po.offscreen = o.offscreen;
    installPresentation(*engine, po);
    registerBehaviours(engine->types());
    input = engine->emplaceSystem<ScriptedInput>();
    if (o.before) o.before(*engine, settings);
    EXPECT_TRUE(engine->scenes().loadScene(o.scene)) << o.scene;
    engine->runFrame(0);  // the scene comes in at the end of this frame
    engine->runFrame(0);  // and starts in this one
  }

  float step() const { return engine->time().fixedDeltaTime(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->runFrame(step());
  }
  // Runs frames until the condition holds; false after `limit` frames.
  bool until(const std::function<bool()>& done, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      engine->runFrame(step());
    }
    return done();
  }
  // The next frame number of the scripted input.
  uint64_t nextFrame() const { return input->framesSeen() + 1; }
  void press(Key key) {
    input->press(nextFrame(), key);
    frames(1);
  }
  void tap(Vec2 pixels = {10, 10}) {
    input->tap(nextFrame(), pixels);
    frames(1);
  }

  // Draws the current frame into a PNG; the path, or empty when nothing could be drawn.
  std::string shoot(const std::string& name) {
    auto* rs = engine->system<RenderSystem>();
    if (!rs || !rs->gfx()) return {};
    std::filesystem::path dir = std::filesystem::path(WOMPEL_BINARY_DIR) / "race-screens";
    std::filesystem::create_directories(dir);
    std::string path = (dir / (name + ".png")).string();
    rs->drawFrame(*engine);
    std::string error;
    return rs->savePng(path, error) ? path : std::string();
  }

  IngameManager& igm() { return *engine->findWithTag("IngameManager")->getComponent<IngameManager>(); }
  GameObject* car() { return igm().WompelCar.get(); }
  WompelCarMovement& ctl() { return *car()->getComponent<WompelCarMovement>(); }
  bool racing() { return igm().level && igm().level->activeInHierarchy(); }
  bool active(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
  // Intro to the running race.
  bool runIntro() { return until([this] { return racing(); }, 1000); }
  bool logged(std::string_view text) const { return log->contains(text); }
  int events(const std::string& name) const {
    int n = 0;
    for (const std::string& e : device->trackedEvents()) n += e == name;
    return n;
  }
};

}  // namespace wompel::test

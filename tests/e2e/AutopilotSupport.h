#pragma once
// A real level (the brewery unless told otherwise) driven by the autopilot,
// headless, with the real assets and a settings file in a fresh data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/GameAssembly.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/device/DeviceModule.h"
#include "race/IngameManager.h"
#include "race/Autopilot.h"

namespace wompel::test {

inline std::filesystem::path freshDataFolder(const std::string& tag) {
  auto dir = std::filesystem::temp_directory_path() / ("wompel-e2e-" + tag + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

struct BotRace {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LogCapture> log;
  Autopilot* autopilot = nullptr;

  // `before` adds systems (HTTP, the score server link) before the level loads;
  // `offscreen` draws with the software renderer, so `engine` can take pictures.
  explicit BotRace(const std::filesystem::path& dataFolder, const std::function<void(Engine&)>& before = {},
                   const std::string& scene = "levelBrauerei", bool offscreen = false,
                   const AutopilotOptions& driver = {}) {
    EngineOptions eo;  // the real assets
    eo.settingsFile = dataFolder / "settings.json";
    engine = std::make_unique<Engine>(eo);
    log = std::make_unique<LogCapture>(engine->log());
    PresentationOptions po;
    po.offscreen = offscreen;
    installGame(*engine, {}, po);
    autopilot = &installAutopilot(*engine, driver);
    if (before) before(*engine);
    EXPECT_TRUE(engine->scenes().loadScene(scene)) << scene;
    engine->runFrame(0);
    EXPECT_NE(engine->findWithTag("IngameManager"), nullptr);
  }
  IngameManager& igm() { return *engine->findWithTag("IngameManager")->getComponent<IngameManager>(); }
  // Quits the game before its data folder goes: the engine saves what is
  // pending, and its file writer may still be writing into the folder.
  void quit() {
    autopilot = nullptr;
    log.reset();
    engine.reset();
  }
  // Frames of 1/60 s, like the game's headless runs.
  void frame() { engine->runFrame(1.0f / 60.0f); }
  bool until(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) frame();
    return done();
  }
};

// FNV-1a over the raw bytes of the values.
struct StateHash {
  uint64_t h = 1469598103934665603ull;
  template <class T>
  void add(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
  }
};

// The race's end state when the finish line is crossed: where the car is, how
// it is turned, the score and the race time.
inline uint64_t finishStateHash(IngameManager& m) {
  GameObject* car = m.WompelCar.get();
  StateHash h;
  const Vec3 p = car->transform().position();
  h.add(p.x);
  h.add(p.y);
  h.add(car->getComponent<Rigidbody2D>()->rotation());
  h.add(m.score);
  h.add(m.time);
  return h.h;
}

// The brewery's end state at the finish line (AutopilotRaceTest, LevelTableTest).
// Update it when a change to the car, the track or the physics is meant to
// alter the race; the tests print the new one.
constexpr uint64_t kBreweryGoldenFinish = 0x2c51c6144e5b7370ull;

}  // namespace wompel::test

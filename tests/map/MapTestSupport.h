#pragma once
// The real "MapScene", headless (or drawn with the software renderer): the
// game's behaviours, an in-memory settings store filled before the scene
// loads, scripted input, a log capture and the device's analytics.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/GameAssembly.h"
#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "map/LevelLoader.h"
#include "map/MapMovement.h"
#include "map/MyAnimatorScript.h"
#include "map/mapManager.h"
#include "platform/Engine.h"
#include "support/EngineTestSupport.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"
#include "platform/present/device/Device.h"
#include "platform/present/device/DeviceModule.h"

namespace wompel::test {

struct MapOptions {
  std::string scene = "MapScene";
  int screenWidth = 1280, screenHeight = 720;
  bool offscreen = false;
  // Stored settings before the scene loads (the race's and the menu's keys).
  std::function<void(MemorySettingsStore&)> settings;
  // Another asset folder (a fixture's build list); empty: the real assets.
  std::string assetDir;
};

// Sets the pointer exactly as a test wants it, every frame: the mouse alone,
// touches alone, or both (ScriptedInput always reports a press as both).
struct ManualPointer : EngineSystem {
  bool mouseHeld = false;
  // Once, in the next frame: the button goes the other way and back before
  // `mouseHeld` is applied (a quick click, or a release and a new press).
  bool flickOnce = false;
  Vec2 mouse{0, 0};
  std::vector<Touch> touches;
  void beginFrame(Engine& e) override {
    Input& in = e.input();
    in.setMousePosition(mouse);
    if (flickOnce) in.setMouseButton(0, !mouseHeld);
    flickOnce = false;
    in.setMouseButton(0, mouseHeld);
    in.setTouches(touches);
  }
};

struct MapWorld {
  MemorySettingsStore store;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LogCapture> log;
  ScriptedInput* input = nullptr;
  ManualPointer* pointer = nullptr;
  Device* device = nullptr;
  static constexpr float kFrame = 1.0f / 60;

  explicit MapWorld(MapOptions o = {}) {
    EngineOptions eo;
    eo.settings = &store;
    eo.assetDir = o.assetDir;
    engine = std::make_unique<Engine>(eo);
    log = std::make_unique<LogCapture>(engine->log());
    store.setInt(keys::Music, 1);
    store.setInt(keys::Sounds, 1);
    store.setInt(keys::HighestLevelCompleted, -1);
    store.setInt(keys::HighestLevelCompletedAnimation, -1);
    if (o.settings) o.settings(store);
    DeviceOptions d;
    d.offline = true;
    d.screenWidth = o.screenWidth;
    d.screenHeight = o.screenHeight;
    input = engine->emplaceSystem<ScriptedInput>();
    pointer = engine->emplaceSystem<ManualPointer>();
    PresentationOptions po;
    po.width = o.screenWidth;
    po.height = o.screenHeight;
    po.offscreen = o.offscreen;
    device = &installGame(*engine, d, po);
    EXPECT_TRUE(engine->scenes().loadScene(o.scene)) << o.scene;
    engine->runFrame(0);  // the scene comes in at the end of this frame
  }

  // One frame of 1/60 s (the first one starts the scene's behaviours).
  void frames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) engine->runFrame(dt);
  }
  bool until(const std::function<bool()>& done, int limit = 1000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      frames(1);
    }
    return done();
  }
  // Frames until the named scene runs; the loading overlay holds a load for
  // a second of real time, so this waits in real time too.
  bool untilScene(const std::string& name, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (activeScene() != name && std::chrono::steady_clock::now() < end) frames(1);
    return activeScene() == name;
  }
  uint64_t nextFrame() const { return input->framesSeen() + 1; }

  LevelLoader& loader() { return *engine->find(LevelLoader::kObjectName)->getComponent<LevelLoader>(); }
  mapManager& manager() { return *engine->find("MapManager")->getComponent<mapManager>(); }
  GameObject& mapObject() { return loader().map->gameObject(); }
  RectTransform& mapRect() { return *loader().map; }
  MapMovement& movement() { return *mapObject().getComponent<MapMovement>(); }
  MyAnimatorScript& animator() { return *find("Canvas/MapParent/Map/Levels")->getComponent<MyAnimatorScript>(); }
  GameObject* marker(int level) { return find("Canvas/MapParent/Map/Levels")->child(level); }
  GameObject* look(int level, int which) { return marker(level) ? marker(level)->child(which) : nullptr; }
  bool shown(int level, int which) { GameObject* l = look(level, which); return l && l->activeInHierarchy(); }
  // By path from a root, also inactive objects.
  GameObject* find(const std::string& path) { return engine->scenes().activeScene().findPath(path); }
  Text& text(const std::string& path) { return *find(path)->getComponent<Text>(); }

  // Presses a button as the player does: it becomes the selected control, then clicks.
  void click(GameObject* buttonObject) {
    ASSERT_NE(buttonObject, nullptr);
    auto* b = buttonObject->getComponent<Button>();
    ASSERT_NE(b, nullptr) << buttonObject->path();
    engine->system<UiSystem>()->setSelected(buttonObject);
    b->click();
  }
  // Opens the mode screen of a level through whichever of its looks offers the button.
  void chooseLevel(int level) {
    GameObject* l = shown(level, MyAnimatorScript::kOpen) ? look(level, MyAnimatorScript::kOpen)
                                                         : look(level, MyAnimatorScript::kCompleted);
    click(l);
  }

  // Screen centre in map-local units (where the map looks at).
  Vec2 screenCentreOnMap() {
    Vec2 screen = screenSizeOf(*engine);
    return mapObject().transform().inverseTransformPoint({screen.x / 2, screen.y / 2, 0}).xy();
  }
  Vec2 markerOnMap(int level) {
    GameObject* m = marker(level);
    Vec3 w = m->transform().position();
    return mapObject().transform().inverseTransformPoint(w).xy();
  }

  bool logged(std::string_view t) const { return log->contains(t); }
  int events(const std::string& name) const { return trackedCount(device->trackedEvents(), name); }
  std::string activeScene() { return engine->scenes().activeScene().name(); }

  std::string shoot(const std::string& name) { return shootFrame(*engine, "map-screens", name); }
};

}  // namespace wompel::test

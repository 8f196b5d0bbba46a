#pragma once
// Shared set-up of the presentation tests: a headless engine with the real
// assets and the presentation installed on a virtual screen.
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/SceneLoader.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/UiSystem.h"

namespace wompel::test {

struct PresentEngine {
  std::unique_ptr<Engine> engine;
  ScriptedInput* scripted = nullptr;
  // `scripted`: a ScriptedInput is added first, so its presses reach the UI in the same frame.
  explicit PresentEngine(int width = 1920, int height = 1080, bool offscreen = false, bool withScript = false) {
    EngineOptions eo;
    eo.headless = true;
    engine = std::make_unique<Engine>(eo);
    if (withScript) scripted = engine->emplaceSystem<ScriptedInput>();
    PresentationOptions po;
    po.headless = true;
    po.offscreen = offscreen;
    po.width = width;
    po.height = height;
    installPresentation(*engine, po);
  }
  Engine& operator*() { return *engine; }
  Engine* operator->() { return engine.get(); }
  RenderSystem& render() { return *engine->system<RenderSystem>(); }
  UiSystem& ui() { return *engine->system<UiSystem>(); }

  // Objects of a scene text added to the running scene; returns the first root.
  GameObject* spawn(const std::string& sceneJson) {
    LoadedScene s = SceneLoader(*engine).loadSceneText(sceneJson, "test.json");
    GameObject* first = s.roots.empty() ? nullptr : s.roots.front().get();
    for (auto& r : s.roots) engine->attachRoot(std::move(r), nullptr);
    return first;
  }
  GameObject& obj(const std::string& path) {
    // Inactive objects too, by their path from a root.
    GameObject* o = engine->scenes().activeScene().findPath(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  void frames(int n = 1) { engine->headlessRun(n, 1.0f / 60.0f); }
};

}  // namespace wompel::test

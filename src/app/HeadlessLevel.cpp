/*
 * Builds a headless engine on an in-memory settings store, installs the game in it and brings in
 * one scene; load() comes before race(), which looks for the manager in the running scene.
 */
#include "app/HeadlessLevel.h"

#include "app/GameAssembly.h"
#include "data/GameTags.h"
#include "data/SettingsKeys.h"
#include "race/IngameManager.h"
#include "race/Autopilot.h"

namespace wompel {

HeadlessLevel::HeadlessLevel(const std::string& assetDir, bool autopilot) {
  EngineOptions eo;
  eo.assetDir = assetDir;
  // The engine works on this member store, which is declared before it and so destroyed after it.
  eo.settings = &settings;
  engine = std::make_unique<Engine>(eo);
  settings.setInt(keys::Music, 0);
  settings.setInt(keys::Sounds, 0);
  installGame(*engine);
  if (autopilot) installAutopilot(*engine);
}

bool HeadlessLevel::load(const std::string& scene, std::string& error) {
  if (!engine->scenes().loadScene(scene)) {
    error = "scene " + scene + " cannot be loaded";
    return false;
  }
  engine->runFrame(0);  // the scene comes in at the end of this frame
  return true;
}

IngameManager* HeadlessLevel::race() {
  GameObject* hub = engine->findWithTag(gametags::kIngameManager);
  return hub ? hub->getComponent<IngameManager>() : nullptr;
}

}  // namespace wompel

/*
 * Turns a level index into a loaded level scene for a single-player race, through an operation
 * that awake registers by name for the UI.
 */
#include "race/RaceLauncher.h"

#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "platform/Engine.h"
#include "platform/present/UiEvent.h"
#include "platform/present/UiSystem.h"

namespace wompel {

void RaceLauncher::registerMethods(UiMethods& methods) { methods.add("startRace", &RaceLauncher::startRace); }

void RaceLauncher::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
}

void RaceLauncher::startRace() {
  const std::string name = levelName(levelIndex);
  if (name.empty()) {
    engine().log().warn("RaceLauncher: no level with index " + std::to_string(levelIndex));
    return;
  }
  SettingsStore& store = engine().settings();
  store.setInt(keys::LastLevelSelected, levelIndex);
  // Both flags live in the settings; a leftover IsMultiplayerActive of 1 would make the race start
  // as a challenge.
  store.setInt(keys::IsMultiplayerActive, 0);
  store.setInt(keys::IsRevenge, 0);
  engine().time().setTimeScale(1);
  engine().scenes().loadScene(levelSceneName(name));
}

}  // namespace wompel

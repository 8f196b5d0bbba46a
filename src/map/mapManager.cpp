/*
 * Publishes the click handler to the scene's buttons, then sets the map scene up once. Start
 * begins the music loop, clears the revenge flag, shows the stored money and sets the time scale
 * back to 1. It then dresses the overlay car from the stored equipment. A missing audio manager,
 * text or car is logged or skipped, so the other steps still run.
 */
#include "map/mapManager.h"

#include "audio/AudioManager.h"
#include "data/SettingsKeys.h"
#include "platform/Engine.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"
#include "vehicle/WompelCarUpdater.h"

namespace wompel {

void mapManager::registerMethods(UiMethods& m) { m.add("buttonClick", &mapManager::buttonClick); }

void mapManager::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
}

AudioManager* mapManager::audio() {
  // Looked up on first use and kept; an empty reference leads to a new search.
  if (!audioManager_) audioManager_ = AudioManager::find(engine());
  return audioManager_.get();
}

void mapManager::start() {
  if (AudioManager* a = audio()) a->PlaySound("LoopLandkarte");
  else engine().log().warn("mapManager: no audio manager, the map plays no music");
  SettingsStore& store = engine().settings();
  store.setInt(keys::IsRevenge, 0);
  currentMoney = store.getInt(keys::Money);
  if (Text* t = currentMoneyText.get()) t->text = std::to_string(currentMoney);
  engine().time().setTimeScale(1);
  manageWompelCarDesignInMapOverlay();
}

void mapManager::manageWompelCarDesignInMapOverlay() {
  GameObject* car = wompelCarInMapOverlay.get();
  if (!car) {
    engine().log().warn("mapManager: no overlay car to dress");
    return;
  }
  std::string complaint;
  const CarEquipment e = WompelCarUpdater::fittingVariants(
      *car, WompelCarUpdater::storedEquipment(engine().settings()), &complaint);
  if (!complaint.empty()) engine().log().warn("mapManager: no variant for " + complaint + ", showing the bare part");
  WompelCarUpdater::showVariants(*car, e);
  // The shift adds to the current position, so it belongs to the single call from start.
  if (e.spoiler > 0 || e.exhaust > 0) {
    Transform& t = car->transform();
    t.setPosition(t.position() + Vec3{kFittedPartsShift, 0, 0});
  }
}

void mapManager::buttonClick() {
  if (AudioManager* a = audio()) a->PlaySound("click");
}

}  // namespace wompel

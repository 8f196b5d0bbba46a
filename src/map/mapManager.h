#pragma once
// The map scene's housekeeping: the map music, the money display, the race
// flags and time scale a race may have left behind, and the small picture of
// the player's car dressed in its equipped parts.
#include <cstdint>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/present/Ui.h"

namespace wompel {

class AudioManager;
class UiMethods;

class mapManager : public Behaviour {
public:
  // How far a car with a spoiler or an exhaust moves right, so the parts
  // sticking out at its back stay inside its frame (world units).
  static constexpr float kFittedPartsShift = 7.5f;

  int32_t currentMoney = 0;
  Ref<Text> currentMoneyText;
  Ref<GameObject> wompelCarInMapOverlay;

  WOMPEL_COMPONENT(mapManager)
  static void fields(FieldList<mapManager>& f) {
    f.add("currentMoney", &mapManager::currentMoney)
        .add("currentMoneyText", &mapManager::currentMoneyText)
        .add("wompelCarInMapOverlay", &mapManager::wompelCarInMapOverlay);
  }
  static void registerMethods(UiMethods& methods);

  void manageWompelCarDesignInMapOverlay();
  void buttonClick();

protected:
  void awake() override;
  void start() override;

private:
  AudioManager* audio();
  Ref<AudioManager> audioManager_;
};

}  // namespace wompel

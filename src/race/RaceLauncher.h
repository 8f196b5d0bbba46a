#pragma once
// A plain button action that starts a single-player race of one level: it
// writes the hand-over keys the level map would write and loads the level
// scene. Used by the stand-in map scene until the level map exists.
#include <cstdint>

#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class UiMethods;

class RaceLauncher : public Behaviour {
public:
  int32_t levelIndex = 0;  // 0..8 in the level catalogue

  WOMPEL_COMPONENT(RaceLauncher)
  static void fields(FieldList<RaceLauncher>& f) { f.add("levelIndex", &RaceLauncher::levelIndex); }
  static void registerMethods(UiMethods& methods);

  void startRace();

protected:
  void awake() override;
};

}  // namespace wompel

#pragma once
// The highscore board of the menu. The score server client hands it each
// ranking reply through updateHrh.
#include "net/protocol/Records.h"
#include "platform/Behaviour.h"

namespace wompel {

class PlayerAndSettings : public Behaviour {
  WOMPEL_COMPONENT(PlayerAndSettings)
public:
  // The last ranking received, and how many have arrived in this scene.
  HighscoreRangeHelper hrh;
  int hrhUpdates = 0;

  void updateHrh(const HighscoreRangeHelper& ranking);
};

}  // namespace wompel

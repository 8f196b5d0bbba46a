#include "menu/PlayerAndSettings.h"

namespace wompel {

void PlayerAndSettings::updateHrh(const HighscoreRangeHelper& ranking) {
  hrh = ranking;
  ++hrhUpdates;
}

}  // namespace wompel

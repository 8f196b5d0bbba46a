#include "menu/swipingUseScript.h"

#include "menu/PlayerAndSettings.h"
#include "vehicle/Swipe.h"

namespace wompel {

void swipingUseScript::lateUpdate() {
  if (!swipe || !pas) return;
  if (swipe->swipeDown) {
    pas->loadOtherRanks(+1);
  } else if (swipe->swipeUp) {
    pas->loadOtherRanks(-1);
  }
}

}  // namespace wompel

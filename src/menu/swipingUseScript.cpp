/*
 * Turns the frame's swipe flags into one step of the board's offset; swipeDown wins if both are
 * set, and nothing happens while either reference is empty.
 */
#include "menu/swipingUseScript.h"

#include "menu/PlayerAndSettings.h"
#include "vehicle/Swipe.h"

namespace wompel {

void swipingUseScript::fields(FieldList<swipingUseScript>& f) { f.add("swipe", &swipingUseScript::swipe).add("pas", &swipingUseScript::pas); }

void swipingUseScript::lateUpdate() {
  if (!swipe || !pas) return;
  if (swipe->swipeDown) {
    pas->loadOtherRanks(+1);
  } else if (swipe->swipeUp) {
    pas->loadOtherRanks(-1);
  }
}

}  // namespace wompel

/*
 * Follows one press, by mouse or first touch, and measures how far it has moved. Each update
 * clears the flags, takes in a press or release, then tests the distance. A recognised swipe
 * resets the drag, so the same press gives no second one.
 */
#include "vehicle/Swipe.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/present/UiSystem.h"

namespace wompel {

void Swipe::Reset() {
  swipeDelta = {};
  startTouch = {};
  isDragging = false;
}

void Swipe::pressAt(Vec2 position) {
  isDragging = true;
  tap = true;
  startTouch = position;
  lastTouch = position;
}

// The UI takes a press that lands on it away from the game. A reader that is
// itself UI (a board or slides on a panel) still wants the presses on it.
bool Swipe::pressedOnOwnUi() {
  auto* ui = engine().system<UiSystem>();
  const Input& in = engine().input();
  if (!ui || !ui->pressConsumed() || !in.getMouseButton(0) || heldBefore_) return false;
  // Goes up from the hit, so a press on a child of this object counts too.
  for (GameObject* o = ui->raycast(in.mousePosition()); o; o = o->parent()) {
    if (o == &gameObject()) return true;
  }
  return false;
}

void Swipe::update() {
  const Input& in = engine().input();
  tap = swipeLeft = swipeRight = swipeUp = swipeDown = false;
  const bool ownUiPress = pressedOnOwnUi();
  // Set after pressedOnOwnUi(), which needs last frame's value to tell a new press from a held
  // one.
  heldBefore_ = in.getMouseButton(0);

  if (in.getMouseButtonDown(0) || ownUiPress) {
    pressAt(in.mousePosition());
  } else if (in.getMouseButtonUp(0)) {
    Reset();
  }

  if (in.touchCount() > 0) {
    const Touch t = in.getTouch(0);
    if (t.phase == TouchPhase::Began) {
      pressAt(t.position);
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      Reset();
    }
  }

  swipeDelta = {};
  if (isDragging) {
    if (in.touchCount() > 0) {
      swipeDelta = in.getTouch(0).position - startTouch;
    } else if (in.getMouseButton(0)) {
      swipeDelta = in.mousePosition() - startTouch;
    }
  }

  if (swipeDelta.length() > kSwipeDistance) {
    const float x = swipeDelta.x, y = swipeDelta.y;
    // The longer axis wins and a tie counts as vertical: (-80, 70) is 106 long and goes left.
    if (std::fabs(x) > std::fabs(y)) {
      (x < 0 ? swipeLeft : swipeRight) = true;
    } else {
      (y < 0 ? swipeUp : swipeDown) = true;
    }
    Reset();
  }
}

}  // namespace wompel

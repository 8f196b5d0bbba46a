#include "vehicle/Swipe.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/Input.h"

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

void Swipe::update() {
  const Input& in = engine().input();
  tap = swipeLeft = swipeRight = swipeUp = swipeDown = false;

  if (in.getMouseButtonDown(0)) {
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
    if (std::fabs(x) > std::fabs(y)) {
      (x < 0 ? swipeLeft : swipeRight) = true;
    } else {
      (y < 0 ? swipeUp : swipeDown) = true;
    }
    Reset();
  }
}

}  // namespace wompel

#pragma once
// Turns raw touch and mouse input into one-frame gesture flags: a tap (a press
// began) and four swipe directions. Positions are screen pixels, origin bottom
// left. A swipe is recognised once per press, in the first frame the pointer is
// more than 100 pixels from where it went down.
//
// Readers of the flags should look in lateUpdate, so they see this frame's flags
// whatever the order of the scene's objects.
#include "core/Math.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class Swipe : public Behaviour {
public:
  static constexpr float kSwipeDistance = 100;  // pixels

  bool tap = false;
  bool swipeLeft = false;
  bool swipeRight = false;
  bool swipeUp = false;    // the finger moved down (negative y)
  bool swipeDown = false;  // the finger moved up (positive y)
  bool isDragging = false;
  Vec2 startTouch;  // where the followed press began; (0, 0) after a reset
  Vec2 lastTouch;   // where the last press began; kept by a reset
  Vec2 swipeDelta;  // pointer minus startTouch while dragging

  WOMPEL_COMPONENT(Swipe)
  static void fields(FieldList<Swipe>&) {}

  bool Tap() const { return tap; }
  bool SwipeLeft() const { return swipeLeft; }
  bool SwipeRight() const { return swipeRight; }
  bool SwipeUp() const { return swipeUp; }
  bool SwipeDown() const { return swipeDown; }
  Vec2 StartTouch() const { return startTouch; }
  Vec2 LastTouch() const { return lastTouch; }
  Vec2 SwipeDelta() const { return swipeDelta; }

  void Reset();

protected:
  void update() override;

private:
  void pressAt(Vec2 position);
  bool pressedOnOwnUi();
  bool heldBefore_ = false;
};

}  // namespace wompel

/*
 * Records pointer, key and wheel state for one frame and replays scripted events into it. Each
 * frame first drops the old edges and finished touches; then a source reports held states, and an
 * edge is set only where the report differs from what was held. ScriptedInput queues events by
 * frame number and feeds the due ones through the same setters, so Input::beginFrame has to run
 * before it or the fresh edges would be wiped.
 */
#include "platform/Input.h"

#include <algorithm>

#include "platform/Engine.h"

namespace wompel {

Touch Input::getTouch(int index) const {
  if (index < 0 || index >= touchCount()) return {};
  return touches_[static_cast<size_t>(index)];
}

void Input::beginFrame() {
  down_.fill(false);
  up_.fill(false);
  keyDown_.fill(false);
  keyUp_.fill(false);
  scroll_ = 0;
  // Touches age by one frame; a source reports changes afterwards.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
}

void Input::setMouseButton(int button, bool pressed) {
  if (!valid(button)) return;
  auto b = static_cast<size_t>(button);
  // Repeating a held state sets no new edge; a press and release within one frame leave both edges
  // set.
  if (pressed && !held_[b]) down_[b] = true;
  if (!pressed && held_[b]) up_[b] = true;
  held_[b] = pressed;
}

void Input::setKey(Key k, bool pressed) {
  size_t i = index(k);
  // Slot 0 is Key::Unknown, and index() sends out-of-range keys there too, so none of them can
  // become held.
  if (i == 0) return;
  if (pressed && !keyHeld_[i]) keyDown_[i] = true;
  if (!pressed && keyHeld_[i]) keyUp_[i] = true;
  keyHeld_[i] = pressed;
}

void Input::consumePress() {
  // held_ stays set, so the button still reads as held and its later release still gives an up
  // edge.
  down_[0] = false;
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Began; });
}

ScriptedInput& ScriptedInput::scroll(uint64_t frame, float amount) {
  events_.push_back({frame, Event::Kind::Scroll, {amount, 0}});
  return *this;
}

ScriptedInput& ScriptedInput::tap(uint64_t frame, Vec2 pixels) {
  events_.push_back({frame, Event::Kind::Pointer, pixels});
  events_.push_back({frame + 1, Event::Kind::PointerUp, pixels});
  return *this;
}

ScriptedInput& ScriptedInput::swipe(uint64_t frame, Vec2 from, Vec2 to, int frames) {
  int n = std::max(frames, 1);
  for (int i = 0; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n);
    // With frame 10 and frames 2 this queues positions at 10, 11 and 12 (t = 0, 0.5, 1), and the
    // release follows at 13.
    events_.push_back({frame + static_cast<uint64_t>(i), Event::Kind::Pointer, from + (to - from) * t});
  }
  events_.push_back({frame + static_cast<uint64_t>(n) + 1, Event::Kind::PointerUp, to});
  return *this;
}

ScriptedInput& ScriptedInput::press(uint64_t frame, Key key, int holdFrames) {
  events_.push_back({frame, Event::Kind::Key, {}, key});
  events_.push_back({frame + static_cast<uint64_t>(std::max(holdFrames, 1)), Event::Kind::KeyUp, {}, key});
  return *this;
}

void ScriptedInput::beginFrame(Engine& engine) {
  // Counted before matching, so the first call plays frame 1 and an event queued for frame 0 never
  // fires.
  ++frame_;
  Input& in = engine.input();
  for (const Event& e : events_) {
    if (e.frame != frame_) continue;
    switch (e.kind) {
      case Event::Kind::Pointer: {
        Touch t;
        t.position = e.position;
        if (!pointerDown_) {
          t.phase = TouchPhase::Began;
          pointerDown_ = true;
        } else {
          t.phase = e.position == lastPointer_ ? TouchPhase::Stationary : TouchPhase::Moved;
          t.deltaPosition = e.position - lastPointer_;
        }
        lastPointer_ = e.position;
        in.setTouches({t});
        in.setMousePosition(e.position);
        in.setMouseButton(0, true);
        break;
      }
      case Event::Kind::PointerUp: {
        if (!pointerDown_) break;
        pointerDown_ = false;
        Touch t;
        // The touch ends where the pointer last was; the position in the release event is not
        // used.
        t.position = lastPointer_;
        t.phase = TouchPhase::Ended;
        in.setTouches({t});
        in.setMouseButton(0, false);
        break;
      }
      case Event::Kind::Key: in.setKey(e.key, true); break;
      case Event::Kind::KeyUp: in.setKey(e.key, false); break;
      case Event::Kind::Scroll: in.addScroll(e.position.x); break;
    }
  }
}

}  // namespace wompel

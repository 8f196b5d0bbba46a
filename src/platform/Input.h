#pragma once
// Input state. It lives in the core; sources (the SDL event source, ScriptedInput)
// fill it at the start of each frame.
#include <array>
#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "platform/EngineSystem.h"

namespace wompel {

enum class Key : uint8_t {
  Unknown,
  Space, Escape, Return, Backspace, Tab, Delete,
  Left, Right, Up, Down,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Count
};

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;       // pixels, origin bottom-left
  Vec2 deltaPosition;  // since the last frame
  TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // An empty Touch when out of range.
  Touch getTouch(int index) const;
  const std::vector<Touch>& touches() const { return touches_; }

  bool getMouseButtonDown(int button) const { return valid(button) && down_[button]; }
  bool getMouseButtonUp(int button) const { return valid(button) && up_[button]; }
  bool getMouseButton(int button) const { return valid(button) && held_[button]; }
  Vec2 mousePosition() const { return mouse_; }
  // Mouse wheel turned this frame: positive away from the user (scroll up).
  float scrollDelta() const { return scroll_; }

  bool getKeyDown(Key k) const { return keyDown_[index(k)]; }
  bool getKeyUp(Key k) const { return keyUp_[index(k)]; }
  bool getKey(Key k) const { return keyHeld_[index(k)]; }

  // Sources. beginFrame clears the per-frame edges; then sources report states.
  void beginFrame();
  void setMouseButton(int button, bool pressed);
  void setMousePosition(Vec2 pixels) { mouse_ = pixels; }
  void addScroll(float amount) { scroll_ += amount; }
  void setKey(Key k, bool pressed);
  // Touches of this frame, with their phases, as the source saw them.
  void setTouches(std::vector<Touch> touches) { touches_ = std::move(touches); }
  // Marks a press as used (e.g. by the UI), so the game does not see it.
  void consumePress();
  // Marks a key that went down this frame as used (a screen's button took it):
  // later readers see no getKeyDown for it. getKey still tells it is held.
  void consumeKey(Key k) { keyDown_[index(k)] = false; }

private:
  static constexpr int kButtons = 3;
  static bool valid(int b) { return b >= 0 && b < kButtons; }
  static size_t index(Key k) { return static_cast<size_t>(k) < kKeys ? static_cast<size_t>(k) : 0; }
  static constexpr size_t kKeys = static_cast<size_t>(Key::Count);

  std::vector<Touch> touches_;
  std::array<bool, kButtons> down_{}, up_{}, held_{};
  Vec2 mouse_;
  float scroll_ = 0;
  std::array<bool, kKeys> keyDown_{}, keyUp_{}, keyHeld_{};
};

// Plays input at given frames (headless runs and tests). Frames count from the
// first frame after installation (1 = the next frame).
class ScriptedInput : public EngineSystem {
public:
  // A press and release of mouse button 0 (and a touch) at a pixel position.
  ScriptedInput& tap(uint64_t frame, Vec2 pixels);
  // Press at `from`, move over `frames` frames to `to`, release.
  ScriptedInput& swipe(uint64_t frame, Vec2 from, Vec2 to, int frames);
  ScriptedInput& drag(uint64_t frame, Vec2 from, Vec2 to, int frames) { return swipe(frame, from, to, frames); }
  // Key pressed at `frame`, released after `holdFrames` frames (1 = next frame).
  ScriptedInput& press(uint64_t frame, Key key, int holdFrames = 1);
  ScriptedInput& hold(uint64_t frame, Key key, int holdFrames) { return press(frame, key, holdFrames); }
  // The mouse wheel turned by `amount` notches (positive: away from the user).
  ScriptedInput& scroll(uint64_t frame, float amount);

  void beginFrame(Engine& engine) override;
  uint64_t framesSeen() const { return frame_; }

private:
  struct Event {
    uint64_t frame;
    enum class Kind { Pointer, PointerUp, Key, KeyUp, Scroll } kind;
    Vec2 position;
    Key key = Key::Unknown;
  };
  std::vector<Event> events_;
  uint64_t frame_ = 0;
  bool pointerDown_ = false;
  Vec2 lastPointer_;
};

}  // namespace wompel

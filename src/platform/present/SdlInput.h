#pragma once
// Feeds SDL's events into the core's Input state: mouse button 0 and pointer,
// fingers as touches, keys, typed text for the focused input field; closes on
// quit and follows window resizes and F11.
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/Input.h"

union SDL_Event;

namespace wompel {

class SdlInput : public EngineSystem {
public:
  explicit SdlInput(bool mouseAsTouch) : mouseAsTouch_(mouseAsTouch) {}
  void beginFrame(Engine& engine) override;
  bool minimised() const { return minimised_; }

private:
  void handle(Engine& engine, const SDL_Event& e, std::vector<Touch>& touches);
  bool mouseAsTouch_;
  bool minimised_ = false;
  bool textInput_ = false;
  bool mouseTouchDown_ = false;
  bool controllersReady_ = false;
  static constexpr int kMouseFinger = -1;
};

}  // namespace wompel

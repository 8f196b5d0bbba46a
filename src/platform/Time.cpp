#include "platform/Time.h"

#include <algorithm>

namespace wompel {

void Time::setFixedDeltaTime(float seconds) { fixedDeltaTime_ = std::max(seconds, 0.0001f); }

void Time::beginFrame(float realDelta) {
  float real = realDelta > 0 ? realDelta : 0;
  ++frameCount_;
  unscaledDeltaTime_ = real;
  unscaledTime_ += real;
  deltaTime_ = std::min(real, kMaximumDeltaTime) * timeScale_;
  time_ += deltaTime_;
  inFixedStep_ = false;
}

bool Time::nextFixedStep() {
  // A small tolerance so that frames of exactly one step length never drop a step.
  if (timeScale_ <= 0 || fixedTime_ + fixedDeltaTime_ > time_ + 1e-7) {
    inFixedStep_ = false;
    return false;
  }
  fixedTime_ += fixedDeltaTime_;
  inFixedStep_ = true;
  return true;
}

}  // namespace wompel

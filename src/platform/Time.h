#pragma once
// Frame clock. The engine advances it; behaviours read it.
#include <cstdint>

namespace wompel {

class Time {
public:
  static constexpr float kMaximumDeltaTime = 0.333f;

  // Scaled frame time, capped; inside a fixed step it is the fixed step length.
  float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  void setFixedDeltaTime(float seconds);
  float maximumDeltaTime() const { return kMaximumDeltaTime; }

  // 0 stops the physics steps and scaled time. Negative values read as 0.
  float timeScale() const { return timeScale_; }
  void setTimeScale(float scale) { timeScale_ = scale > 0 ? scale : 0; }

  // Scaled seconds since start (inside a fixed step: the time of that step).
  double time() const { return inFixedStep_ ? fixedTime_ : time_; }
  double fixedTime() const { return fixedTime_; }
  double unscaledTime() const { return unscaledTime_; }
  uint64_t frameCount() const { return frameCount_; }
  bool inFixedStep() const { return inFixedStep_; }

  // Frames per second the windowed loop aims at; -1 runs unthrottled.
  int targetFrameRate() const { return targetFrameRate_; }
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps <= 0 ? -1 : fps; }

  // Engine: starts a frame of the given real length (seconds).
  void beginFrame(float realDelta);
  // Engine: the next fixed step if the scaled time allows one.
  bool nextFixedStep();
  void endFixedSteps() { inFixedStep_ = false; }
  // Puts both clocks where a recorded race had them at its start, so a re-run
  // takes its physics steps in the same frames (the race's own recording
  // keeps them: RaceInputs).
  void restoreClock(double time, double fixedTime) {
    time_ = time;
    fixedTime_ = fixedTime;
  }

private:
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  float fixedDeltaTime_ = 0.02f;
  float timeScale_ = 1;
  double time_ = 0;
  double fixedTime_ = 0;
  double unscaledTime_ = 0;
  uint64_t frameCount_ = 0;
  int targetFrameRate_ = -1;
  bool inFixedStep_ = false;
};

}  // namespace wompel

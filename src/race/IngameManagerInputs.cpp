// The race manager's record of the race's inputs: the frames' lengths and what
// the player did in which frame, from the race start to the completion
// screen's bookkeeping, so that a re-run of the race (src/verify) meets the
// same frames and inputs and ends with the same track and points.
#include "platform/Engine.h"
#include "race/IngameManager.h"

namespace wompel {

void IngameManager::startRecordingInputs() {
  raceInputs = RaceInputs{};
  raceInputsToApi.clear();
  // Where the clocks stand decides in which frames the physics steps fall.
  raceInputs.clockTime = engine().time().time();
  raceInputs.clockFixedTime = engine().time().fixedTime();
  inputsStartFrame_ = engine().time().frameCount();
  opponentLagSteps_ = 0;
  recordingInputs = true;
}

void IngameManager::recordFrame() {
  if (!recordingInputs) return;
  // One entry per frame since the start, also for a frame whose step came late.
  const auto frames = static_cast<int64_t>(engine().time().frameCount() - inputsStartFrame_);
  while (raceInputs.frameCount() < frames) raceInputs.addFrame(engine().time().unscaledDeltaTime());
}

void IngameManager::noteInput(RaceInputs::Event e) {
  if (!recordingInputs) return;
  raceInputs.add(static_cast<int64_t>(engine().time().frameCount() - inputsStartFrame_) - 1, e);
}

void IngameManager::finishRecordingInputs() {
  if (!recordingInputs) return;
  recordFrame();
  recordingInputs = false;
  // The race step at which the opponent's run ends is all of the opponent
  // that changes this race (the ghost car touches nothing): its length and
  // the steps the race ran before the opponent was read.
  raceInputs.opponentSamples =
      isMultiplayer ? static_cast<int64_t>(newGhostPositions.size()) + opponentLagSteps_ : 0;
  raceInputsToApi = writeRaceInputs(raceInputs);
}

}  // namespace wompel

#pragma once
// Long unattended runs (`wompelcar --autopilot --race-loop`): the race starts
// again a few seconds after it ends, as a player would press the restart
// button, and every second time the way round is through the map and back into
// the same level behind the loading overlay (started on the map, it drives into
// the first level). The window bench's memory run
// uses it, so restarts and scene changes are part of what it measures.
#include <string>

#include "platform/EngineSystem.h"
#include "platform/Ref.h"

namespace wompel {

class IngameManager;

class RaceLoop : public EngineSystem {
public:
  // `delaySeconds`: the completion screen (or game over) stays up this long.
  explicit RaceLoop(double delaySeconds = 3) : delay_(delaySeconds) {}

  void afterUpdate(Engine& engine) override;
  void onSceneUnloading(Engine& engine) override;

  int racesEnded() const { return ended_; }

private:
  double delay_;
  Ref<IngameManager> race_;
  std::string level_;      // the scene the loop returns to
  double waitSince_ = -1;  // race end, or arrival on the map
  bool requested_ = false; // a scene change is on its way
  int ended_ = 0;
};

RaceLoop& installRaceLoop(Engine& engine, double delaySeconds = 3);

}  // namespace wompel

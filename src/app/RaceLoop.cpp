#include "app/RaceLoop.h"

#include <string>

#include "data/LevelCatalogue.h"
#include "loading/LoadingScreen.h"
#include "platform/Engine.h"
#include "race/IngameManager.h"

namespace wompel {

namespace {
constexpr const char* kMapScene = "MapScene";
}

void RaceLoop::onSceneUnloading(Engine&) {
  race_.reset();
  waitSince_ = -1;
  requested_ = false;
}

void RaceLoop::afterUpdate(Engine& engine) {
  if (requested_) return;
  const double now = engine.time().unscaledTime();
  if (engine.scenes().activeScene().name() == kMapScene) {
    // A loop started on the map drives into the first level, as a new player does.
    if (level_.empty()) level_ = levelSceneName(levelName(0));
    if (waitSince_ < 0) waitSince_ = now;
    if (now - waitSince_ < delay_) return;
    requested_ = true;
    if (!loadThroughOverlay(engine, level_) && !engine.scenes().sceneExists(level_))
      engine.log().warn("Race loop: cannot go back to " + level_);
    return;
  }
  if (!race_) {
    GameObject* hub = engine.findWithTag("IngameManager");
    race_ = hub ? hub->getComponent<IngameManager>() : nullptr;
  }
  IngameManager* m = race_.get();
  if (!m) return;
  if (!(m->completionscreenShown || m->isGameOver)) return;
  if (waitSince_ < 0) {
    waitSince_ = now;
    level_ = engine.scenes().activeScene().name();
  }
  if (now - waitSince_ < delay_) return;
  requested_ = true;
  // Every second race the way back is through the map, as a player picks the level again.
  const bool viaMap = ++ended_ % 2 == 0 && engine.scenes().sceneExists(kMapScene);
  engine.log().info("Race loop: race " + std::to_string(ended_) + " ended, " +
                    (viaMap ? "back through the map" : "starting again"));
  if (viaMap) m->loadMap();
  else m->restart();
}

RaceLoop& installRaceLoop(Engine& engine, double delaySeconds) {
  return *engine.emplaceSystem<RaceLoop>(delaySeconds);
}

}  // namespace wompel

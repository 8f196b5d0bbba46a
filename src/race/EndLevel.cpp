#include "race/EndLevel.h"

#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "race/CameraFollow.h"
#include "race/IngameManager.h"

namespace wompel {

void EndLevel::onTriggerEnter2D(Collider2D& other) {
  if (!other.compareTag("Player")) return;
  GameObject* cam = engine().findWithTag("MainCamera");
  if (CameraFollow* follow = cam ? cam->getComponent<CameraFollow>() : nullptr) follow->setEnabled(false);
  engine().log().info("camera Disabled");
  // Every crossing schedules its own call; scaled time, so a pause holds it.
  invoke([this] { completeLevel(); }, kCompleteDelay);
}

void EndLevel::completeLevel() {
  GameObject* hub = engine().findWithTag("IngameManager");
  if (IngameManager* igm = hub ? hub->getComponent<IngameManager>() : nullptr) igm->completeLevel();
}

}  // namespace wompel

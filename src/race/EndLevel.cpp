/*
 * Switches off the main camera's CameraFollow when a player-tagged collider enters, then passes
 * completion on to the IngameManager after kCompleteDelay.
 */
#include "race/EndLevel.h"

#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "race/CameraFollow.h"
#include "race/IngameManager.h"

namespace wompel {

void EndLevel::onTriggerEnter2D(Collider2D& other) {
  if (!other.compareTag(gametags::kPlayer)) return;
  GameObject* cam = engine().findWithTag(gametags::kMainCamera);
  if (CameraFollow* follow = cam ? cam->getComponent<CameraFollow>() : nullptr) follow->setEnabled(false);
  engine().log().info("camera Disabled");
  // Every crossing schedules its own call; scaled time, so a pause holds it.
  invoke([this] { completeLevel(); }, kCompleteDelay);
}

// Looks the manager up when the delay ends, not at the crossing, so no pointer to it is held in
// between.
void EndLevel::completeLevel() {
  GameObject* hub = engine().findWithTag(gametags::kIngameManager);
  if (IngameManager* igm = hub ? hub->getComponent<IngameManager>() : nullptr) igm->completeLevel();
}

}  // namespace wompel

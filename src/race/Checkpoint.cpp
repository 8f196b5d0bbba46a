/*
 * Hands its own position to the IngameManager as the respawn point when a player-tagged collider
 * enters; if no manager is found, nothing changes.
 */
#include "race/Checkpoint.h"

#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "race/IngameManager.h"

namespace wompel {

void Checkpoint::onTriggerEnter2D(Collider2D& other) {
  if (!other.compareTag(gametags::kPlayer)) return;
  GameObject* hub = engine().findWithTag(gametags::kIngameManager);
  if (IngameManager* igm = hub ? hub->getComponent<IngameManager>() : nullptr) {
    igm->setLatesCheckpoint(transform().position());
  }
}

}  // namespace wompel

/*
 * Reports a crash to the race manager when a ground-tagged collider enters; the manager is looked
 * up on each contact, and without one nothing happens.
 */
#include "track/TopBoxDestroy.h"

#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "race/IngameManager.h"

namespace wompel {

void TopBoxDestroy::onTriggerEnter2D(Collider2D& other) {
  if (!other.compareTag(gametags::kGround)) return;
  GameObject* hub = engine().findWithTag(gametags::kIngameManager);
  if (IngameManager* m = hub ? hub->getComponent<IngameManager>() : nullptr) m->crash();
}

}  // namespace wompel

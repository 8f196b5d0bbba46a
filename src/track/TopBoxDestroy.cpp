/*
 * Looks up the race events at each ground contact and reports a crash, or does nothing without
 * them.
 */
#include "track/TopBoxDestroy.h"

#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "vehicle/RaceEvents.h"

namespace wompel {

void TopBoxDestroy::onTriggerEnter2D(Collider2D& other) {
  if (!other.compareTag(gametags::kGround)) return;
  if (RaceEvents* m = RaceEvents::find(engine())) m->crash();
}

}  // namespace wompel

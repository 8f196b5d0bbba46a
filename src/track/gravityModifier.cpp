/*
 * Replaces the gravity scale of the player's body on each stay step and puts the stored one back
 * on exit. Both handlers share originalGravityScale, which the first stay fills.
 */
#include "track/gravityModifier.h"

#include "data/GameTags.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "vehicle/WompelCarUpdater.h"

namespace wompel {

// An upgraded car ignores the original scale; for others 1 becomes 1.2.
float gravityModifier::scaleInside(bool hasUpgrade, bool smallIncrease, float originalScale) {
  if (hasUpgrade) return smallIncrease ? 2.0f : 1.5f;
  return originalScale * 1.2f;
}

void gravityModifier::onTriggerStay2D(Collider2D& other) {
  if (!other.compareTag(gametags::kPlayer)) return;
  Rigidbody2D* body = other.attachedRigidbody();
  if (!body) return;
  // Stored once: taken afresh each step, 1 would grow to 1.2, then 1.44.
  if (originalGravityScale == 0) originalGravityScale = body->gravityScale();
  auto* updater = body->gameObject().getComponent<WompelCarUpdater>();
  body->setGravityScale(scaleInside(updater && updater->getHasUpgrade(), smallIncrease, originalGravityScale));
}

void gravityModifier::onTriggerExit2D(Collider2D& other) {
  if (!other.compareTag(gametags::kPlayer)) return;
  Rigidbody2D* body = other.attachedRigidbody();
  // A car that passed through within one step was never changed; writing the
  // uncaptured 0 would leave it weightless.
  if (!body || originalGravityScale == 0) return;
  body->setGravityScale(originalGravityScale);
}

}  // namespace wompel

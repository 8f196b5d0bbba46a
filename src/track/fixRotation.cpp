/*
 * Turns the parent of an entering car part upright, unless its name marks it as a copy. Transform
 * and body get the same zero angle, and the spin is cleared so the car does not tilt on straight
 * away.
 */
#include "track/fixRotation.h"

#include "data/GameTags.h"
#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "track/TrackNames.h"

namespace wompel {

void fixRotation::onTriggerEnter2D(Collider2D& other) {
  if (!other.compareTag(gametags::kCarPart)) return;
  GameObject* parent = other.gameObject().parent();
  if (!parent || nameContains(parent->name(), "clone")) return;
  parent->transform().setRotation(Quat{});
  if (auto* body = parent->getComponent<Rigidbody2D>()) {
    body->setRotation(0);
    body->setAngularVelocity(0);
  }
}

}  // namespace wompel

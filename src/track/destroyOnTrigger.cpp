/*
 * Destroys an entering object when that same object, not its parent, carries an Obstacle
 * component.
 */
#include "track/destroyOnTrigger.h"

#include "platform/Engine.h"
#include "platform/physics/Collider2D.h"
#include "track/Obstacle.h"

namespace wompel {

void destroyOnTrigger::onTriggerEnter2D(Collider2D& other) {
  GameObject& o = other.gameObject();
  if (o.getComponent<Obstacle>()) engine().destroy(&o);
}

}  // namespace wompel

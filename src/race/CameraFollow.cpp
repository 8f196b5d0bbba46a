/*
 * Moves its object part of the way towards the target's x and z on each fixed step.
 */
#include "race/CameraFollow.h"

#include <algorithm>

#include "platform/Engine.h"

namespace wompel {

void CameraFollow::fixedUpdate() {
  GameObject* t = target.get();
  if (!t) return;
  Vec3 desired = t->transform().position() + offset;
  Vec3 here = transform().position();
  Vec3 goal{desired.x, here.y, desired.z};
  // Capped at 1 so a long step cannot overshoot: 12.5 * 0.02 closes a quarter of the gap.
  float k = std::min(1.0f, smoothSpeed * engine().time().deltaTime());
  transform().setPosition(here + (goal - here) * k);
}

}  // namespace wompel

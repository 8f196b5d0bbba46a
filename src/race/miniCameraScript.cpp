/*
 * Sets its object's position from the player's every frame, without smoothing; with no player it
 * stays put.
 */
#include "race/miniCameraScript.h"

namespace wompel {

void miniCameraScript::update() {
  GameObject* p = player.get();
  if (!p) return;
  Vec3 at = p->transform().position();
  transform().setPosition({at.x - xOffset, at.y, -10});
}

}  // namespace wompel

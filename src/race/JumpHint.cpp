/*
 * Finds the moment to teach the jump by projecting obstacles ahead of the car into the camera's
 * view, and builds the hint's words.
 */
#include "race/JumpHint.h"

#include "platform/Engine.h"
#include "platform/present/Camera.h"
#include "track/Obstacle.h"

namespace wompel {

std::string jumpHintText(bool keyboard) {
  return howToJump(keyboard) + ",\num über das Hindernis zu springen!";
}

bool JumpHint::due(Engine& engine, const GameObject& car, const Camera& camera) {
  if (shown_ || !car.activeInHierarchy()) return false;
  const float x = car.transform().position().x;
  for (Obstacle* o : engine.findObjectsOfType<Obstacle>()) {
    const Vec3 at = o->gameObject().transform().position();
    // 0.95 waits until the obstacle is slightly inside the right edge.
    if (at.x > x && camera.worldToViewportPoint(at).x < 0.95f) {
      shown_ = true;
      return true;
    }
  }
  return false;
}

}  // namespace wompel

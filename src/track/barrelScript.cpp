#include "track/barrelScript.h"

#include <cmath>

#include "platform/Engine.h"

namespace wompel {

Vec2 barrelScript::push(float horizontalVelocity, float maxSpeed, float speed, float dt) {
  if (std::fabs(horizontalVelocity) >= maxSpeed) return {};
  return Vec2{-1, 0} * (speed * 5 * dt);
}

void barrelScript::start() { rb = gameObject().getComponent<Rigidbody2D>(); }

void barrelScript::update() {
  Rigidbody2D* body = rb.get();
  if (!body) return;
  const float vx = body->velocity().x;
  if (rotate) {
    // The picture is the first child when there is one, so the body itself
    // keeps its angle; once per frame, by design not scaled by the frame time.
    GameObject* picture = gameObject().childCount() > 0 ? gameObject().child(0) : &gameObject();
    Transform& t = picture->transform();
    t.setLocalEulerZ(t.localEulerZ() - vx);
  }
  // The body does not turn by itself: only the picture rolls.
  if (!body->freezeRotation()) body->setFreezeRotation(true);
  const Vec2 f = push(vx, maxSpeed, speed, engine().time().deltaTime());
  if (f.x != 0) body->addForce(f);
}

}  // namespace wompel

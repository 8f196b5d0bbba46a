#include "track/barrelScript.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/present/Renderers.h"

namespace wompel {

Vec2 barrelScript::push(float horizontalVelocity, float maxSpeed, float speed, float dt) {
  if (std::fabs(horizontalVelocity) >= maxSpeed) return {};
  return Vec2{-1, 0} * (speed * 5 * dt);
}

GameObject* barrelScript::picture() {
  if (gameObject().getComponent<SpriteRenderer>()) return &gameObject();
  for (int i = 0; i < gameObject().childCount(); ++i) {
    if (GameObject* c = gameObject().child(i); c->getComponent<SpriteRenderer>()) return c;
  }
  return &gameObject();
}

void barrelScript::start() { rb = gameObject().getComponent<Rigidbody2D>(); }

void barrelScript::update() {
  Rigidbody2D* body = rb.get();
  if (!body) return;
  const float vx = body->velocity().x;
  if (rotate) {
    // Once per frame, by design not scaled by the frame time. A round barrel
    // turns as a whole; the body's angle changes nothing of its circle.
    Transform& t = picture()->transform();
    t.setLocalEulerZ(t.localEulerZ() - vx);
  }
  // The body does not turn by itself: only the picture rolls.
  if (!body->freezeRotation()) body->setFreezeRotation(true);
  const Vec2 f = push(vx, maxSpeed, speed, engine().time().deltaTime());
  if (f.x != 0) body->addForce(f);
}

}  // namespace wompel

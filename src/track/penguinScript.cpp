#include "track/penguinScript.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"

namespace wompel {

void penguinScript::start() { speed = std::max(kMinSpeed, speed); }

void penguinScript::update() {
  if (!activated) return;
  // Toward a point far to the left at its own height: a walk at `speed`.
  const Vec3 p = transform().position();
  const Vec3 target{p.x - 100, p.y, 0};
  const float step = engine().time().deltaTime() * speed;
  const Vec3 d = target - p;
  const float dist = d.length();
  transform().setPosition(dist <= step || dist == 0 ? target : p + d * (step / dist));
}

}  // namespace wompel

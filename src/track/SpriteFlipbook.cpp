/*
 * Picks a sprite from the running time and the frame rate, and compares x positions between frames
 * to detect movement. Resting resets the clock, so the next movement starts the cycle afresh.
 */
#include "track/SpriteFlipbook.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/present/Renderers.h"

namespace wompel {

void SpriteFlipbook::start() { last_ = transform().position(); }

void SpriteFlipbook::update() {
  auto* sprite = gameObject().getComponent<SpriteRenderer>();
  if (!sprite || frames.empty()) return;
  const Vec3 p = transform().position();
  const bool moving = std::fabs(p.x - last_.x) > 1e-4f;
  last_ = p;
  if (whileMoving && !moving) {
    clock_ = 0;
    sprite->sprite = frames.front();
    return;
  }
  clock_ += engine().time().deltaTime();
  // At 8 pictures per second, 0.3 s gives 2.4, so index 2. Clamping the rate avoids converting a
  // negative number to an unsigned index.
  const size_t i = static_cast<size_t>(clock_ * std::max(0.0f, framesPerSecond)) % frames.size();
  sprite->sprite = frames[i];
}

}  // namespace wompel

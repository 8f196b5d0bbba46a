/*
 * Counts the delay down frame by frame; below zero it requests destruction, which queued_ keeps to
 * once.
 */
#include "vehicle/Destroyer.h"

#include "platform/Engine.h"

namespace wompel {

void Destroyer::update() {
  if (queued_) return;
  destroyAfterSeconds -= engine().time().deltaTime();
  if (destroyAfterSeconds < 0) {
    queued_ = true;
    engine().destroy(&gameObject());
  }
}

}  // namespace wompel

/*
 * Moves every layer but the first by a speed derived from its index, and can put those layers back
 * to one x position. Awake registers that reset with the UI system, if there is one, so it can be
 * called by name.
 */
#include "track/ParallaxParent.h"

#include "platform/Engine.h"
#include "platform/present/UiEvent.h"
#include "platform/present/UiSystem.h"

namespace wompel {

void ParallaxParent::registerMethods(UiMethods& methods) {
  methods.add("resetParentsTo", &ParallaxParent::resetParentsTo);
}

void ParallaxParent::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
}

float ParallaxParent::getParallaxStrength(int32_t i) const {
  // Index 0 would divide by zero, hence loops from 1. At strength 0.5, layer 1 gets 0.5 and drifts
  // at 0.51, layer 2 gets 0.25 and drifts at 0.76.
  return parallaxEffectStrength / static_cast<float>(i);
}

void ParallaxParent::update() {
  const float dt = engine().time().deltaTime();
  for (size_t i = 1; i < levels.size(); ++i) {
    GameObject* layer = levels[i].get();
    if (!layer) continue;
    Transform& t = layer->transform();
    // In the layer's own axes.
    t.translate(t.transformDirection({-dt * driftSpeed(static_cast<int32_t>(i)), 0, 0}));
  }
}

void ParallaxParent::resetParentsTo(float newXValue) {
  for (size_t i = 1; i < levels.size(); ++i) {
    // Height is kept, but depth becomes 0.
    if (GameObject* layer = levels[i].get()) layer->transform().setPosition({newXValue, layer->transform().position().y, 0});
  }
}

}  // namespace wompel

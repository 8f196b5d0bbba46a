#pragma once
// Background layers that drift left at their own speeds (layer 0 stays); the
// race manager puts them back to the checkpoint after a respawn.
#include <cstdint>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"

namespace wompel {

class UiMethods;

class ParallaxParent : public Behaviour {
public:
  std::vector<Ref<GameObject>> levels;  // in drift order
  float parallaxEffectStrength = 0.5f;

  WOMPEL_COMPONENT(ParallaxParent)
  static void fields(FieldList<ParallaxParent>& f) {
    f.add("levels", &ParallaxParent::levels).add("parallaxEffectStrength", &ParallaxParent::parallaxEffectStrength);
  }
  // "resetParentsTo" is called by name (the race manager after a respawn).
  static void registerMethods(UiMethods& methods);

  void resetParentsTo(float newXValue);
  float getParallaxStrength(int32_t i) const;
  // Units per second that layer i (>= 1) drifts left.
  float driftSpeed(int32_t i) const { return 1.01f - getParallaxStrength(i); }

protected:
  void awake() override;
  void update() override;
};

}  // namespace wompel

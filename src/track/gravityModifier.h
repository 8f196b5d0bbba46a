#pragma once
// An area that makes the car heavier while it is inside; an upgraded car gets
// a fixed, stronger pull.
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class gravityModifier : public Behaviour {
public:
  bool smallIncrease = false;       // upgraded car: 2.0 instead of 1.5
  float originalGravityScale = 0;   // captured at the first stay; 0 = not yet

  WOMPEL_COMPONENT(gravityModifier)
  static void fields(FieldList<gravityModifier>& f) {
    f.add("smallIncrease", &gravityModifier::smallIncrease)
        .add("originalGravityScale", &gravityModifier::originalGravityScale);
  }

  // The scale inside the zone.
  static float scaleInside(bool hasUpgrade, bool smallIncrease, float originalScale);

  void onTriggerStay2D(Collider2D& other) override;
  void onTriggerExit2D(Collider2D& other) override;
};

}  // namespace wompel

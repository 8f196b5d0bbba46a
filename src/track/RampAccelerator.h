#pragma once
// The ramp's top: with both wheels on it the car is faster and a jump becomes
// a somersault.
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

class RampAccelerator : public Behaviour {
public:
  Ref<WompelCarMovement> scm;
  bool backWheelIn = false;
  bool frontWheelIn = false;

  WOMPEL_COMPONENT(RampAccelerator)
  static void fields(FieldList<RampAccelerator>& f) {
    f.add("scm", &RampAccelerator::scm)
        .add("backWheelIn", &RampAccelerator::backWheelIn)
        .add("frontWheelIn", &RampAccelerator::frontWheelIn);
  }
  static constexpr float kBoost = 0.6f;

  void onTriggerEnter2D(Collider2D& other) override;
  void onTriggerExit2D(Collider2D& other) override;

protected:
  void start() override;
};

}  // namespace wompel

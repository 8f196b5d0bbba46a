#pragma once
// A stripe on the road: a speed stripe doubles the car's speed, a slow-down
// stripe makes it crawl (better wheels crawl faster). The effect ends when the
// back wheel leaves.
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

class accelerationStripe : public Behaviour {
public:
  bool slowDown = false;
  Ref<WompelCarMovement> scm;
  bool backWheelIn = false;
  bool frontWheelIn = false;

  WOMPEL_COMPONENT(accelerationStripe)
  static void fields(FieldList<accelerationStripe>& f) {
    f.add("slowDown", &accelerationStripe::slowDown)
        .add("scm", &accelerationStripe::scm)
        .add("backWheelIn", &accelerationStripe::backWheelIn)
        .add("frontWheelIn", &accelerationStripe::frontWheelIn);
  }
  static constexpr float kSpeedBoost = 1.0f;
  static constexpr float kSlowBoost = 0.1f;

  void onTriggerEnter2D(Collider2D& other) override;
  void onTriggerExit2D(Collider2D& other) override;

protected:
  void start() override;
};

}  // namespace wompel

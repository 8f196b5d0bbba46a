#pragma once
// The ramp's surface: while the car's body is on it the motors run faster and
// a jump is always allowed.
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

class IsOnRamp : public Behaviour {
public:
  Ref<WompelCarMovement> scm;

  WOMPEL_COMPONENT(IsOnRamp)
  static void fields(FieldList<IsOnRamp>& f) { f.add("scm", &IsOnRamp::scm); }
  static constexpr float kBoost = 0.7f;

  void onTriggerStay2D(Collider2D& other) override;
  void onTriggerExit2D(Collider2D& other) override;

protected:
  void start() override;
};

}  // namespace wompel

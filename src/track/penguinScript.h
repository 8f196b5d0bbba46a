#pragma once
// A penguin that walks off to the left once its obstacle has come loose.
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class penguinScript : public Behaviour {
public:
  bool activated = false;  // set when the obstacle is released
  float speed = 5;         // units per second, at least 5

  WOMPEL_COMPONENT(penguinScript)
  static void fields(FieldList<penguinScript>& f) {
    f.add("activated", &penguinScript::activated).add("speed", &penguinScript::speed);
  }
  static constexpr float kMinSpeed = 5;

protected:
  void start() override;
  void update() override;
};

}  // namespace wompel

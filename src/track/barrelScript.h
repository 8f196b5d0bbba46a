#pragma once
// A barrel that rolls toward the car: pushed left until it is fast enough,
// its picture turning with its speed.
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"
#include "platform/physics/Rigidbody2D.h"

namespace wompel {

class barrelScript : public Behaviour {
public:
  float maxSpeed = 14;  // no push at or above this horizontal speed
  float speed = 1.5f;   // push strength
  Ref<Rigidbody2D> rb;  // taken at start
  bool rotate = true;   // the picture turns with the motion

  WOMPEL_COMPONENT(barrelScript)
  static void fields(FieldList<barrelScript>& f) {
    f.add("maxSpeed", &barrelScript::maxSpeed)
        .add("speed", &barrelScript::speed)
        .add("rb", &barrelScript::rb)
        .add("rotate", &barrelScript::rotate);
  }

  // The force of one frame's push, or none at or above maxSpeed.
  static Vec2 push(float horizontalVelocity, float maxSpeed, float speed, float dt);

protected:
  void start() override;
  void update() override;

private:
  // The object carrying the barrel's sprite (itself, else its first child with one).
  GameObject* picture();
};

}  // namespace wompel

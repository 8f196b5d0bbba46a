#pragma once
// The main camera trails the car sideways, every physics step; it keeps the
// height set in the scene.
#include "core/Math.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

namespace wompel {

class CameraFollow : public Behaviour {
public:
  Ref<GameObject> target;   // the car
  float smoothSpeed = 12.5f;  // share of the gap closed per second
  Vec3 offset{};            // added to the target's position; y is not used

  WOMPEL_COMPONENT(CameraFollow)
  static void fields(FieldList<CameraFollow>& f) {
    f.add("target", &CameraFollow::target).add("smoothSpeed", &CameraFollow::smoothSpeed).add("offset", &CameraFollow::offset);
  }

protected:
  void fixedUpdate() override;
};

}  // namespace wompel

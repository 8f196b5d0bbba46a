#pragma once
// A second camera glued to the car, xOffset to its left, at depth -10.
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

namespace wompel {

class miniCameraScript : public Behaviour {
public:
  Ref<GameObject> player;
  float xOffset = 0;

  WOMPEL_COMPONENT(miniCameraScript)
  static void fields(FieldList<miniCameraScript>& f) {
    f.add("player", &miniCameraScript::player).add("xOffset", &miniCameraScript::xOffset);
  }

protected:
  void update() override;
};

}  // namespace wompel

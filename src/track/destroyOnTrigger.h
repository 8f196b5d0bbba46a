#pragma once
// An area that clears obstacles away (rolling barrels that have passed the car).
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class destroyOnTrigger : public Behaviour {
public:
  WOMPEL_COMPONENT(destroyOnTrigger)
  static void fields(FieldList<destroyOnTrigger>&) {}

  void onTriggerEnter2D(Collider2D& other) override;
};

}  // namespace wompel

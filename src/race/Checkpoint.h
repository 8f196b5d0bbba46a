#pragma once
// Moves the race's respawn point to this checkpoint's own position when the car passes.
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class Checkpoint : public Behaviour {
public:
  WOMPEL_COMPONENT(Checkpoint)
  static void fields(FieldList<Checkpoint>&) {}

  void onTriggerEnter2D(Collider2D& other) override;
};

}  // namespace wompel

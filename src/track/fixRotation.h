#pragma once
// An area that levels the live car (not its crash copy), e.g. before a finish
// or after a drop where a tilted car would be unfair.
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class fixRotation : public Behaviour {
public:
  WOMPEL_COMPONENT(fixRotation)
  static void fields(FieldList<fixRotation>&) {}

  void onTriggerEnter2D(Collider2D& other) override;
};

}  // namespace wompel

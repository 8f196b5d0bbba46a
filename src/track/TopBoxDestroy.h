#pragma once
// The car's roof sensor: ground touching the top box means the car landed on
// its roof, which is a crash.
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class TopBoxDestroy : public Behaviour {
public:
  WOMPEL_COMPONENT(TopBoxDestroy)
  static void fields(FieldList<TopBoxDestroy>&) {}

  void onTriggerEnter2D(Collider2D& other) override;
};

}  // namespace wompel

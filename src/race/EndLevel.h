#pragma once
// The finish line: stops the follow camera and completes the level two seconds
// (game time) after the car crosses it.
#include "platform/Behaviour.h"
#include "platform/Fields.h"

namespace wompel {

class EndLevel : public Behaviour {
public:
  static constexpr float kCompleteDelay = 2.0f;

  WOMPEL_COMPONENT(EndLevel)
  static void fields(FieldList<EndLevel>&) {}

  void onTriggerEnter2D(Collider2D& other) override;
  // Tells the race manager that the level is complete.
  void completeLevel();
};

}  // namespace wompel

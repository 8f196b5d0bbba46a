#pragma once
// The name label over the ghost car: a text inside a screen-space canvas that
// is a child of the ghost car. Every frame it sits 1.5 units above the car on
// screen; the race manager sets its text (the opponent's name).
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"

namespace wompel {

class ghostText : public Behaviour {
public:
  static constexpr float kHeightAboveCar = 1.5f;

  Ref<GameObject> target;  // the ghost car: the parent of the label's parent when the label starts

  WOMPEL_COMPONENT(ghostText)
  static void fields(FieldList<ghostText>& f) { f.add("target", &ghostText::target); }

  // Font size for a screen of this height: a fiftieth of it, in whole pixels.
  static int fontSizeFor(int screenHeight) { return screenHeight / 50; }

protected:
  void start() override;
  void update() override;
};

}  // namespace wompel

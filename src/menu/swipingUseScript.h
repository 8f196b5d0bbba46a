#pragma once
// Scrolls the highscore board with vertical swipes: a finger moving up shows
// the next ranks, one moving down the previous ones.
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"

namespace wompel {

class PlayerAndSettings;
class Swipe;

class swipingUseScript : public Behaviour {
public:
  Ref<Swipe> swipe;
  Ref<PlayerAndSettings> pas;

  WOMPEL_COMPONENT(swipingUseScript)
  static void fields(FieldList<swipingUseScript>& f);

protected:
  // Reads the swipe flags after every update of the frame has run.
  void lateUpdate() override;
};

}  // namespace wompel

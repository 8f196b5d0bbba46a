#pragma once
// Reports when the pointer (the mouse or the first touch) comes onto this UI
// panel and when it leaves it, so a map behind the panel can stay still
// while the player works on the panel. Leaving includes the panel closing.
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/present/UiEvent.h"

namespace wompel {

class PointerOverPanel : public Behaviour {
public:
  UiEvent<> onPointerEnter, onPointerExit;

  WOMPEL_COMPONENT(PointerOverPanel)
  static void fields(FieldList<PointerOverPanel>& f) {
    f.add("onPointerEnter", &PointerOverPanel::onPointerEnter).add("onPointerExit", &PointerOverPanel::onPointerExit);
  }

  bool pointerInside() const { return inside_; }

protected:
  void update() override;
  void onDisable() override;

private:
  bool inside_ = false;
};

}  // namespace wompel

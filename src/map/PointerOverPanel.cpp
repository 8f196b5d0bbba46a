/*
 * Compares the pointer with the panel once a frame and invokes an event only when the answer
 * changes; inside_ keeps the last answer, so onDisable sends an exit only after an enter.
 */
#include "map/PointerOverPanel.h"

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/present/Ui.h"

namespace wompel {

void PointerOverPanel::update() {
  Input& in = engine().input();
  const Vec2 pointer = in.touchCount() > 0 ? in.getTouch(0).position : in.mousePosition();
  const bool inside = uiContains(gameObject(), pointer);
  if (inside == inside_) return;
  inside_ = inside;
  if (inside) onPointerEnter.invoke(engine());
  else onPointerExit.invoke(engine());
}

void PointerOverPanel::onDisable() {
  if (!inside_) return;
  inside_ = false;
  onPointerExit.invoke(engine());
}

}  // namespace wompel

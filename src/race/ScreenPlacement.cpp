/*
 * Projects a world point to the screen, then into the parent's local space, using the parent's
 * plain transform if it has no RectTransform.
 */
#include "race/ScreenPlacement.h"

#include "platform/GameObject.h"
#include "platform/present/Camera.h"
#include "platform/present/Ui.h"

namespace wompel {

bool placeOverWorldPoint(GameObject& ui, const Camera& camera, Vec3 world) {
  GameObject* parent = ui.parent();
  if (!parent) return false;
  const Vec3 s = camera.worldToScreenPoint(world);
  const auto* parentRect = parent->getComponent<RectTransform>();
  Vec2 local{};
  if (parentRect) {
    if (!RectTransform::screenPointToLocalPointInRectangle(*parentRect, {s.x, s.y}, local)) return false;
  } else {
    local = parent->transform().inverseTransformPoint({s.x, s.y, parent->transform().position().z}).xy();
  }
  if (auto* rt = ui.getComponent<RectTransform>()) rt->sync();
  // Both failure returns come before this write, so a false result leaves the object's position as
  // it was.
  ui.transform().setLocalPosition({local.x, local.y, 0});
  return true;
}

}  // namespace wompel

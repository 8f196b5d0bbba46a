/*
 * Converts points between world, viewport and screen space, and keeps the camera registered with
 * the RenderSystem while it is enabled. The conversions rest on view(), which is built anew on
 * each call, so a moved camera or resized screen counts at once.
 */
#include "platform/present/Camera.h"

#include "platform/Engine.h"
#include "platform/present/RenderSystem.h"

namespace wompel {

// Takes the first live camera on an object with the tag; null when there is none, so callers must
// check.
Camera* Camera::main(Engine& engine) {
  for (GameObject* o : engine.findAllWithTag("MainCamera")) {
    for (Camera* c : o->getComponents<Camera>())
      if (c->isActiveAndEnabled()) return c;
  }
  return nullptr;
}

OrthoView Camera::view() const {
  OrthoView v;
  Vec3 p = transform().position();
  v.center = {p.x, p.y};
  v.size = orthographicSize;
  v.viewport = {clampf(rect.x, 0, 1), clampf(rect.y, 0, 1), clampf(rect.width, 0, 1), clampf(rect.height, 0, 1)};
  Vec2 screen = screenSizeOf(engine());
  v.screenWidth = static_cast<int>(screen.x);
  v.screenHeight = static_cast<int>(screen.y);
  return v;
}

// The result's z is the depth relative to the camera: a point at z 0 seen from z -10 gives 10, and
// viewportToWorldPoint() adds the camera's z back to reach 0.
Vec3 Camera::worldToViewportPoint(Vec3 w) const {
  Vec2 v = view().worldToViewport(w.xy());
  return {v.x, v.y, w.z - transform().position().z};
}
Vec3 Camera::viewportToWorldPoint(Vec3 v) const {
  Vec2 w = view().viewportToWorld(v.xy());
  return {w.x, w.y, transform().position().z + v.z};
}
Vec3 Camera::viewportToScreenPoint(Vec3 v) const {
  Vec2 s = view().viewportToScreen(v.xy());
  return {s.x, s.y, v.z};
}
Vec3 Camera::screenToViewportPoint(Vec3 s) const {
  Vec2 v = view().screenToViewport(s.xy());
  return {v.x, v.y, s.z};
}
Vec3 Camera::worldToScreenPoint(Vec3 w) const { return viewportToScreenPoint(worldToViewportPoint(w)); }
Vec3 Camera::screenToWorldPoint(Vec3 s) const { return viewportToWorldPoint(screenToViewportPoint(s)); }

void Camera::onEnable() {
  if (auto* r = engine().system<RenderSystem>()) r->addCamera(this);
}
void Camera::onDisable() {
  if (auto* r = engine().system<RenderSystem>()) r->removeCamera(this);
}

}  // namespace wompel

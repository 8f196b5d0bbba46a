/*
 * Treats the child strips as a ring with a left and a right end. Each fixed step first shifts the
 * holder by a share of the camera's movement, then compares the camera with both end strips. When
 * it comes within viewZone of an end, or passes it, the strip from the opposite end is moved there
 * and the indices step round the ring.
 */
#include "track/ScrollingBackground.h"

#include "platform/Engine.h"
#include "platform/present/Camera.h"

namespace wompel {

void ScrollingBackground::start() {
  if (Camera* cam = Camera::main(engine())) cameraTransform = &cam->gameObject();
  if (GameObject* c = cameraTransform.get()) lastCameraX = c->transform().position().x;
  layers.clear();
  for (int i = 0; i < gameObject().childCount(); ++i) layers.emplace_back(gameObject().child(i));
  leftIndex = 0;
  // Without children this is -1, which strip() answers with nullptr, so no scrolling takes place.
  rightIndex = static_cast<int32_t>(layers.size()) - 1;
}

GameObject* ScrollingBackground::strip(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(layers.size())) return nullptr;
  return layers[static_cast<size_t>(index)].get();
}

void ScrollingBackground::fixedUpdate() {
  GameObject* cam = cameraTransform.get();
  if (!cam) return;
  const float c = cam->transform().position().x;
  if (parallax) transform().translate({(c - lastCameraX) * parallaxSpeed, 0, 0});
  // Updated even with parallax off, so switching it on later causes no jump from old movement.
  lastCameraX = c;
  if (!scrolling) return;
  // Both tests in the same step: with too few strips for the view, one strip
  // may go left and another right.
  if (GameObject* l = strip(leftIndex); l && c < l->transform().position().x + viewZone) ScrollLeft();
  // The indices are read afresh here, since ScrollLeft() may just have changed them.
  if (GameObject* r = strip(rightIndex); r && c > r->transform().position().x - viewZone) ScrollRight();
}

void ScrollingBackground::ScrollLeft() {
  GameObject* left = strip(leftIndex);
  GameObject* right = strip(rightIndex);
  if (!left || !right) return;
  // With strips 0, 1, 2 at local x -20, 0, 20 and a size of 20, strip 2 moves to -40; leftIndex
  // becomes 2 and rightIndex 1. Local y and z are reset to 0.
  right->transform().setLocalPosition({left->transform().localPosition().x - backgroundSize, 0, 0});
  const int32_t oldRight = rightIndex;
  leftIndex = oldRight;
  rightIndex = oldRight - 1 < 0 ? static_cast<int32_t>(layers.size()) - 1 : oldRight - 1;
}

void ScrollingBackground::ScrollRight() {
  GameObject* left = strip(leftIndex);
  GameObject* right = strip(rightIndex);
  if (!left || !right) return;
  left->transform().setLocalPosition({right->transform().localPosition().x + backgroundSize, 0, 0});
  const int32_t oldLeft = leftIndex;
  rightIndex = oldLeft;
  leftIndex = oldLeft + 1 >= static_cast<int32_t>(layers.size()) ? 0 : oldLeft + 1;
}

}  // namespace wompel

#pragma once
// A holder of equal background strips side by side. Strips that fall too far
// behind the camera are moved to the other end, so the strip row never ends;
// with `parallax` the holder follows part of the camera's movement.
#include <cstdint>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"

namespace wompel {

class ScrollingBackground : public Behaviour {
public:
  bool scrolling = false;
  bool parallax = false;
  float backgroundSize = 0;     // width of one strip
  float parallaxSpeed = 0;      // share of the camera's movement the holder follows
  Ref<GameObject> cameraTransform;
  std::vector<Ref<GameObject>> layers;  // the holder's children in order
  float viewZone = 10;          // distance from an outer strip at which it is recycled
  int32_t leftIndex = 0;
  int32_t rightIndex = 0;
  float lastCameraX = 0;

  WOMPEL_COMPONENT(ScrollingBackground)
  static void fields(FieldList<ScrollingBackground>& f) {
    using S = ScrollingBackground;
    f.add("scrolling", &S::scrolling)
        .add("parallax", &S::parallax)
        .add("backgroundSize", &S::backgroundSize)
        .add("parallaxSpeed", &S::parallaxSpeed)
        .add("cameraTransform", &S::cameraTransform)
        .add("layers", &S::layers)
        .add("viewZone", &S::viewZone)
        .add("leftIndex", &S::leftIndex)
        .add("rightIndex", &S::rightIndex)
        .add("lastCameraX", &S::lastCameraX);
  }

  void ScrollLeft();
  void ScrollRight();

protected:
  void start() override;
  void fixedUpdate() override;

private:
  GameObject* strip(int32_t index) const;
};

}  // namespace wompel

#pragma once
// Position, rotation and scale of a GameObject relative to its parent.
// World values are computed through the parent chain on demand (trees are shallow).
#include <cstdint>

#include "core/Math.h"

namespace wompel {

class GameObject;

class Transform {
public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  Transform* parent() const;

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p);
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q);
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s);

  Vec3 position() const;
  void setPosition(Vec3 p);
  Quat rotation() const;
  void setRotation(Quat q);
  // Degrees about z, in [0, 360).
  float eulerZ() const { return rotation().zDegrees(); }
  void setEulerZ(float degrees) { setRotation(Quat::fromZDegrees(degrees)); }
  float localEulerZ() const { return localRotation_.zDegrees(); }
  void setLocalEulerZ(float degrees) { setLocalRotation(Quat::fromZDegrees(degrees)); }
  // World scale, ignoring any skew from rotated, non-uniformly scaled parents.
  Vec3 lossyScale() const;

  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  Vec3 transformDirection(Vec3 local) const { return rotation().rotate(local); }
  // Moves in world space.
  void translate(Vec3 delta) { setPosition(position() + delta); }
  Vec3 right() const { return rotation().rotate({1, 0, 0}); }
  Vec3 up() const { return rotation().rotate({0, 1, 0}); }

  // Grows whenever this transform or one of its parents changes (or it is
  // re-parented), so systems can notice moves made by code. Compare with !=.
  uint64_t changeCount() const;

  // Internal: marks a change (setters call it).
  void touch();

private:
  GameObject* owner_;
  Vec3 localPosition_{};
  Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
  uint64_t stamp_ = 0;
};

}  // namespace wompel

/*
 * Setters store local values and stamp the change, while world getters climb the parent chain on
 * every call, so no world value is cached. Setting a world value first converts it into the
 * parent's space and then goes through the local setter, which leaves touch() as the one place
 * that takes a stamp.
 */
#include "platform/Transform.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace wompel {

namespace {
Vec3 mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// A zero scale axis has no inverse; that axis gives 0 instead of infinity or NaN.
float safeDiv(float a, float b) { return b == 0 ? 0 : a / b; }
Vec3 div(Vec3 a, Vec3 b) { return {safeDiv(a.x, b.x), safeDiv(a.y, b.y), safeDiv(a.z, b.z)}; }
}  // namespace

Transform* Transform::parent() const {
  GameObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

void Transform::touch() {
  Engine& e = owner_->engine();
  stamp_ = e.nextTransformStamp();
  e.objectChanged(*owner_);
}

void Transform::setLocalPosition(Vec3 p) {
  localPosition_ = p;
  touch();
}
void Transform::setLocalRotation(Quat q) {
  localRotation_ = q;
  touch();
}
void Transform::setLocalScale(Vec3 s) {
  localScale_ = s;
  touch();
}

Vec3 Transform::position() const {
  const Transform* p = parent();
  return p ? p->transformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(Vec3 world) {
  const Transform* p = parent();
  setLocalPosition(p ? p->inverseTransformPoint(world) : world);
}

Quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * localRotation_ : localRotation_;
}

void Transform::setRotation(Quat world) {
  const Transform* p = parent();
  setLocalRotation(p ? p->rotation().inverse() * world : world);
}

Vec3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? mul(p->lossyScale(), localScale_) : localScale_;
}

Vec3 Transform::transformPoint(Vec3 local) const {
  // Scale, rotate, then move: unrotated, with scale 2 and position (5, 0, 0), local (1, 0, 0)
  // becomes (7, 0, 0).
  Vec3 inParent = localPosition_ + localRotation_.rotate(mul(localScale_, local));
  const Transform* p = parent();
  return p ? p->transformPoint(inParent) : inParent;
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
  const Transform* p = parent();
  Vec3 inParent = p ? p->inverseTransformPoint(world) : world;
  return div(localRotation_.inverse().rotate(inParent - localPosition_), localScale_);
}

uint64_t Transform::changeCount() const {
  // The largest stamp up to the root: own 4 and parent 9 give 9, since touch() does not stamp
  // children.
  uint64_t c = stamp_;
  for (const Transform* p = parent(); p; p = p->parent()) c = std::max(c, p->stamp_);
  return c;
}

}  // namespace wompel

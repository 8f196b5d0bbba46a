/*
 * Keeps a collider's settings and enabled state in step with the physics world, and answers touch
 * and point queries from its Box2D fixtures. Enabling attaches the collider, disabling or
 * destroying detaches it, and setters call shapeChanged to attach it again with the new values.
 * Each shape class describes itself to a ShapeSink in object space, with the offset already added.
 * A collider without fixtures touches nothing and contains no point.
 */
#include "platform/physics/Collider2D.h"

#include <box2d/box2d.h>

#include <cmath>

#include "platform/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"

namespace wompel {

Collider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

Collider2D::~Collider2D() {
  if (world_) world_->dropCollider(*this);
}

void Collider2D::onEnable() {
  // Looked up once and kept; without a PhysicsWorld the pointer stays null and the other hooks do
  // nothing.
  if (!world_) world_ = engine().system<PhysicsWorld>();
  if (world_) world_->attachCollider(*this);
}

void Collider2D::onDisable() {
  if (world_) world_->detachCollider(*this, false);
}

void Collider2D::onDestroy() {
  if (world_) world_->detachCollider(*this, true);
}

void Collider2D::shapeChanged() {
  // An inactive collider just keeps the new value; onEnable attaches it later.
  if (world_ && isActiveAndEnabled()) world_->attachCollider(*this);
}

void Collider2D::setIsTrigger(bool on) {
  if (isTrigger_ == on) return;
  isTrigger_ = on;
  shapeChanged();
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
  // Once placed, the recorded owner is the answer, null for a static collider. Before that, the
  // tree is searched.
  if (!fixtures_.empty() || staticBody_) return owner_;
  return gameObject().getComponentInParent<Rigidbody2D>();
}

namespace {
// Visits the touching contacts of `self`'s fixtures; stops when visit returns true.
template <class F>
bool anyTouching(const std::vector<b2Fixture*>& fixtures, const Collider2D* self, F visit) {
  if (fixtures.empty()) return false;
  // All fixtures of a collider sit on one body.
  for (b2ContactEdge* e = fixtures.front()->GetBody()->GetContactList(); e; e = e->next) {
    b2Contact* c = e->contact;
    // Box2D lists a contact as soon as the bounding boxes overlap, so the shapes themselves may
    // still be apart.
    if (!c->IsTouching()) continue;
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    b2Fixture* other;
    // The list covers the whole body, so contacts of other colliders on the same body turn up and
    // are skipped. Self may be on either side of a contact.
    if (colliderOf(fa) == self) {
      other = fb;
    } else if (colliderOf(fb) == self) {
      other = fa;
    } else {
      continue;
    }
    if (other->IsSensor()) continue;  // trigger areas never make a collider "touch"
    Collider2D* oc = colliderOf(other);
    if (oc && visit(*oc)) return true;
  }
  return false;
}
}  // namespace

bool Collider2D::isTouchingLayers(unsigned layerMask) const {
  return anyTouching(fixtures_, this, [&](Collider2D& o) { return (Layers::mask(o.layer()) & layerMask) != 0; });
}

bool Collider2D::isTouching(const Collider2D& other) const {
  return anyTouching(fixtures_, this, [&](Collider2D& o) { return &o == &other; });
}

bool Collider2D::overlapPoint(Vec2 p) const {
  for (b2Fixture* f : fixtures_) {
    if (f->TestPoint({p.x, p.y})) return true;
  }
  return false;
}

// ---- shapes ----

void CircleCollider2D::setRadius(float r) {
  // NaN and infinity are ignored and the old radius stays; an equal value saves the rebuild.
  if (!std::isfinite(r) || r == radius_) return;
  radius_ = r;
  shapeChanged();
}

void CircleCollider2D::buildShapes(ShapeSink& sink) const { sink.circle(offset(), radius_); }

void BoxCollider2D::setSize(Vec2 s) {
  if (!std::isfinite(s.x) || !std::isfinite(s.y) || s == size_) return;
  size_ = s;
  shapeChanged();
}

void BoxCollider2D::buildShapes(ShapeSink& sink) const {
  // fabs keeps the corners counter-clockwise for a negative size. Size (2, 1) with offset (1, 0)
  // spans x from 0 to 2 and y from -0.5 to 0.5.
  Vec2 h{std::fabs(size_.x) * 0.5f, std::fabs(size_.y) * 0.5f};
  Vec2 o = offset();
  sink.polygon({{o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y}, {o.x - h.x, o.y + h.y}});
}

void PolygonCollider2D::setPoints(std::vector<Vec2> points) {
  points_ = std::move(points);
  shapeChanged();
}

void PolygonCollider2D::buildShapes(ShapeSink& sink) const {
  std::vector<Vec2> p;
  p.reserve(points_.size());
  for (Vec2 q : points_) p.push_back(q + offset());
  sink.polygon(p);
}

void EdgeCollider2D::setPoints(std::vector<Vec2> points) {
  points_ = std::move(points);
  shapeChanged();
}

void EdgeCollider2D::buildShapes(ShapeSink& sink) const {
  std::vector<Vec2> p;
  p.reserve(points_.size());
  for (Vec2 q : points_) p.push_back(q + offset());
  // The chain stays open: the last point is not joined to the first.
  sink.chain(p);
}

}  // namespace wompel

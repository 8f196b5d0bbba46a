/*
 * Carries poses and motion between transforms and Box2D bodies around each step. Before the step,
 * preStep pushes transform edits and pending forces into the bodies, then brings colliders and
 * joints up to date. After it, postStep writes the solver's result back to the transforms. A
 * stored change count tells an outside edit from physics' own write. Both passes walk the bodies
 * in order of depth, so a parent is handled before its children.
 */
#include "platform/physics/PhysicsWorldImpl.h"

namespace wompel {

void PhysicsWorld::Impl::teleportIfMoved(Rigidbody2D& rb) {
  // The count is stored before the move is tried, so a refused position is neither retried nor
  // warned about again until the transform changes once more.
  uint64_t count = rb.transform().changeCount();
  if (count == rb.syncedCount_) return;
  rb.syncedCount_ = count;
  bodiesSorted = false;
  teleport(rb);
}

void PhysicsWorld::Impl::teleport(Rigidbody2D& rb) {
  b2Body* body = rb.body_;
  Transform& t = rb.transform();
  Vec3 p = t.position();
  if (!usable(p)) {
    engine.log().warn("Physics: \"" + rb.gameObject().path() + "\" moved to an invalid position; body kept");
    return;
  }
  b2Vec2 cur = body->GetPosition();
  float curAngle = body->GetAngle();
  float curDeg = curAngle * kRad2Deg;
  float e = t.eulerZ();
  // Picks the whole turn nearest to the body's angle, so a body that has spun keeps its turns.
  // With the body at 725 and the transform at 10 degrees, round(715 / 360) is 2 and the target
  // becomes 730.
  float deg = e + 360.0f * std::round((curDeg - e) / 360.0f);
  // Tiny differences from the trip through the transform keep the body's exact angle; otherwise
  // they would count as a move and wake it.
  float angle = std::fabs(deg - curDeg) < 1e-3f ? curAngle : deg * kDeg2Rad;
  b2Vec2 np(p.x, p.y);
  if (std::fabs(np.x - cur.x) < 1e-6f && std::fabs(np.y - cur.y) < 1e-6f) np = cur;
  if (np.x != cur.x || np.y != cur.y || angle != curAngle) {
    body->SetTransform(np, angle);
    body->SetAwake(true);
  }
  rb.frozenAt_ = {np.x, np.y};
}

void PhysicsWorld::Impl::applyForces(Rigidbody2D& rb) {
  b2Body* body = rb.body_;
  Vec2 force = rb.pendingForce_;
  float torque = rb.pendingTorque_;
  // Cleared before the type check, so forces given to a body that is not dynamic are dropped and
  // do not pile up.
  rb.pendingForce_ = {};
  rb.pendingTorque_ = 0;
  if (body->GetType() != b2_dynamicBody) return;
  Vec2 free = rb.freezeMask();
  force = {force.x * free.x, force.y * free.y};
  if (force.x != 0 || force.y != 0) body->ApplyForceToCenter({force.x, force.y}, true);
  if (torque != 0) body->ApplyTorque(torque, true);
  if ((free.x == 0 || free.y == 0) && body->IsAwake()) {
    // Frozen axes: no velocity and no gravity along them, so a resting frozen
    // body stays exactly still (and may sleep).
    b2Vec2 v = body->GetLinearVelocity();
    b2Vec2 nv(v.x * free.x, v.y * free.y);
    if (nv.x != v.x || nv.y != v.y) body->SetLinearVelocity(nv);
    // Gravity is countered by an equal force: with mass 2, scale 1 and gravity -9.81 on a frozen y
    // axis, the force is +19.62. It does not wake the body.
    float s = body->GetGravityScale() * body->GetMass();
    b2Vec2 g = world.GetGravity();
    b2Vec2 cancel(free.x == 0 ? -(s * g.x) : 0.0f, free.y == 0 ? -(s * g.y) : 0.0f);
    if (cancel.x != 0 || cancel.y != 0) body->ApplyForceToCenter(cancel, false);
  }
}

void PhysicsWorld::Impl::holdFrozen(Rigidbody2D& rb) {
  b2Body* body = rb.body_;
  Vec2 free = rb.freezeMask();
  if (free.x != 0 && free.y != 0) return;
  b2Vec2 p = body->GetPosition();
  // Contacts and joints can still push a body along a frozen axis within the step. That axis
  // returns to its held coordinate while the free one keeps the solver's result.
  b2Vec2 np(free.x == 0 ? rb.frozenAt_.x : p.x, free.y == 0 ? rb.frozenAt_.y : p.y);
  if (np.x != p.x || np.y != p.y) body->SetTransform(np, body->GetAngle());
  b2Vec2 v = body->GetLinearVelocity();
  b2Vec2 nv(v.x * free.x, v.y * free.y);
  if (nv.x != v.x || nv.y != v.y) body->SetLinearVelocity(nv);
}

void PhysicsWorld::Impl::sleepIfHeld(Rigidbody2D& rb) {
  b2Body* body = rb.body_;
  if (rb.constraints_ != RigidbodyConstraints2D::FreezeAll || body->GetType() != b2_dynamicBody ||
      !body->IsAwake() || body->GetJointList())
    return;
  // A solid contact with a kinematic or dynamic body keeps it awake; sensors and static ground do
  // not.
  for (b2ContactEdge* e = body->GetContactList(); e; e = e->next) {
    b2Contact* c = e->contact;
    if (c->IsTouching() && !c->GetFixtureA()->IsSensor() && !c->GetFixtureB()->IsSensor() &&
        e->other->GetType() != b2_staticBody)
      return;
  }
  body->SetAwake(false);
}

bool PhysicsWorld::Impl::inNumbers(const b2Body& b) {
  b2Vec2 p = b.GetPosition(), v = b.GetLinearVelocity();
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(b.GetAngle()) && std::isfinite(v.x) &&
         std::isfinite(v.y) && std::isfinite(b.GetAngularVelocity());
}

void PhysicsWorld::Impl::putBack(Rigidbody2D& rb) {
  b2Body* body = rb.body_;
  Transform& t = rb.transform();
  Vec3 p = t.position();
  // The transform has not yet received the overflowed result, so it still holds a pose to return
  // to; the origin serves if even that is unusable.
  b2Vec2 at = usable(p) ? b2Vec2(p.x, p.y) : b2Vec2(0, 0);
  body->SetTransform(at, std::isfinite(t.eulerZ()) ? t.eulerZ() * kDeg2Rad : 0.0f);
  body->SetLinearVelocity({0, 0});
  body->SetAngularVelocity(0);
  rb.frozenAt_ = {at.x, at.y};
  if (!rb.overflowed_) {
    engine.log().warn("Physics: \"" + rb.gameObject().path() + "\": its motion overflowed; put back and stopped");
    rb.overflowed_ = true;
  }
}

void PhysicsWorld::Impl::sortBodies() {
  if (bodiesSorted) return;
  std::vector<std::pair<int, Rigidbody2D*>> order;
  order.reserve(bodies.size());
  for (auto* b : bodies) order.push_back({depthOf(b->gameObject()), b});
  std::stable_sort(order.begin(), order.end(), [](auto& x, auto& y) {
    // Equal depths fall back to the id, so the order does not depend on how the list was arranged
    // before.
    return x.first != y.first ? x.first < y.first : x.second->id_ < y.second->id_;
  });
  for (size_t i = 0; i < order.size(); ++i) bodies[i] = order[i].second;
  bodiesSorted = true;
}

void PhysicsWorld::Impl::preStep() {
  sortBodies();
  for (size_t i = 0; i < bodies.size(); ++i) {
    Rigidbody2D& rb = *bodies[i];
    if (!live(rb)) continue;
    teleportIfMoved(rb);
    applyForces(rb);
    sleepIfHeld(rb);
    // Read last, because the teleport and the forces may wake the body and sleepIfHeld may put it
    // to sleep.
    rb.awakeAtStep_ = rb.body_->IsAwake();
  }
  refreshDue();
  for (size_t i = 0; i < joints.size(); ++i) tryConnect(*joints[i]);
}

void PhysicsWorld::Impl::postStep() {
  sortBodies();
  // While this is set, objectChanged ignores transform changes, so physics' own writes do not mark
  // colliders as due.
  writingBack = true;
  // Only what moved is written back, so a level at rest keeps its transforms
  // (and whatever watches their change counts) still.
  for (auto* rb : bodies) {
    rb->wroteThisStep_ = false;
    if (!live(*rb) || rb->body_->GetType() == b2_staticBody) continue;
    b2Body* body = rb->body_;
    Transform& t = rb->transform();
    // A body that slept through the step has not moved, unless a parent body
    // moved it (parents come first, so that write is already done).
    if (!rb->awakeAtStep_ && !body->IsAwake() && t.changeCount() == rb->syncedCount_) continue;
    if (!inNumbers(*body)) putBack(*rb);
    // Must come before the position is read below, so the transform receives the corrected one.
    if (body->GetType() == b2_dynamicBody) holdFrozen(*rb);
    rb->keepVelocity();
    b2Vec2 p = body->GetPosition();
    t.setPosition({p.x, p.y, t.position().z});
    t.setRotation(Quat::fromZDegrees(body->GetAngle() * kRad2Deg));
    rb->syncedCount_ = t.changeCount();
    rb->wroteThisStep_ = true;
  }
  writingBack = false;
  // A second pass, since writing a body further down may change counts again. Colliders that rode
  // along are marked as synced and need no refresh; those awaiting reattachment or owned by
  // another body are left alone.
  for (auto* rb : bodies) {
    if (!rb->wroteThisStep_) continue;
    forCollidersBelow(rb->gameObject(), [&](Collider2D& c) {
      if (!c.reattach_ && c.owner_ == rb) c.syncedCount_ = c.transform().changeCount();
    });
  }
}

}  // namespace wompel

/*
 * The outward side of the physics world: it passes calls on to the implementation and fixes the
 * order of a step. Transforms go in, Box2D steps, results come back, and only then do behaviours
 * hear of triggers, so they see the finished poses. Registration keeps each body, collider and
 * joint listed once. Removal detaches whatever depends on the removed part before that part is
 * destroyed.
 */
#include "platform/physics/PhysicsWorld.h"

#include "platform/physics/PhysicsWorldImpl.h"

namespace wompel {

// Only drops the pointers and destroys nothing in Box2D, so it fits just where the world itself
// frees these objects.
void PhysicsWorld::Impl::forget(Collider2D& c) {
  c.fixtures_.clear();
  c.staticBody_ = nullptr;
  c.owner_ = nullptr;
  c.world_ = nullptr;
}

PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}
PhysicsWorld::~PhysicsWorld() = default;

Vec2 PhysicsWorld::gravity() const {
  b2Vec2 g = impl_->world.GetGravity();
  return {g.x, g.y};
}

void PhysicsWorld::setGravity(Vec2 g) {
  if (!std::isfinite(g.x) || !std::isfinite(g.y)) return;
  impl_->world.SetGravity({g.x, g.y});
  // Sleeping bodies would not feel the new gravity, so dynamic ones are woken; the others keep
  // their state.
  for (b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext()) b->SetAwake(b->GetType() == b2_dynamicBody || b->IsAwake());
}

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignoreIt) {
  if (a < 0 || a >= Layers::kCount || b < 0 || b >= Layers::kCount) return;
  // Called for both directions, so a lookup gives the same answer in either order: for layers 2
  // and 3 it changes bit 3 of ignore[2] and bit 2 of ignore[3].
  auto set = [&](int x, int y) {
    if (ignoreIt) {
      impl_->ignore[x] |= 1u << y;
    } else {
      impl_->ignore[x] &= ~(1u << y);
    }
  };
  set(a, b);
  set(b, a);
  // Existing contacts are filtered again in the next step.
  for (b2Body* body = impl_->world.GetBodyList(); body; body = body->GetNext()) {
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
  }
}

bool PhysicsWorld::getIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a >= Layers::kCount || b < 0 || b >= Layers::kCount) return false;
  return (impl_->ignore[a] >> b) & 1u;
}

void PhysicsWorld::step(float dt) {
  // The negated comparison refuses NaN as well as zero and negative times.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  Impl& w = *impl_;
  // Trigger reports silenced by a scene unload resume with the first valid step.
  w.quiet = false;
  w.preStep();
  w.inStep = true;
  w.world.Step(dt, kVelocityIterations, kPositionIterations);
  w.inStep = false;
  // Counted before dispatch, which stamps new overlaps with this number to tell them from older
  // ones.
  ++w.steps;
  w.postStep();
  w.dispatch();
}

uint64_t PhysicsWorld::stepCount() const { return impl_->steps; }
int PhysicsWorld::box2dBodyCount() const { return impl_->world.GetBodyCount(); }

void PhysicsWorld::physicsStep(Engine&, float dt) { step(dt); }

void PhysicsWorld::onSceneUnloading(Engine&) {
  impl_->quiet = true;
  impl_->ended.clear();
}

Engine& PhysicsWorld::engine() const { return impl_->engine; }
b2World& PhysicsWorld::box2d() { return impl_->world; }
uint64_t PhysicsWorld::nextId() { return ++impl_->ids; }

void PhysicsWorld::addBody(Rigidbody2D& body) {
  auto& v = impl_->bodies;
  if (std::find(v.begin(), v.end(), &body) == v.end()) v.push_back(&body);
  impl_->bodiesSorted = false;
}

void PhysicsWorld::removeBody(Rigidbody2D& rb) {
  Impl& w = *impl_;
  // Colliders leave before the body is destroyed, so their fixtures are taken down in the regular
  // way and not along with it.
  for (auto* c : w.colliders) {
    if (c->owner_ == &rb) {
      w.unbuild(*c);
      c->reattach_ = true;  // joins the next body up (or becomes static) before the next step
      w.markDue(*c);
    }
  }
  if (rb.body_) {
    b2Body* body = rb.body_;
    rb.body_ = nullptr;
    w.world.DestroyBody(body);
  }
  w.bodies.erase(std::remove(w.bodies.begin(), w.bodies.end(), &rb), w.bodies.end());
}

void PhysicsWorld::attachCollider(Collider2D& c) { impl_->attach(c); }

void PhysicsWorld::detachCollider(Collider2D& c, bool removing) {
  impl_->detach(c);
  // Detaching ends the overlaps and queues their exits. For a collider being removed they are sent
  // at once; otherwise they wait for the next dispatch.
  if (removing) impl_->flushExitsOf(c);
}

void PhysicsWorld::addJoint(WheelJoint2D& j) {
  auto& v = impl_->joints;
  if (std::find(v.begin(), v.end(), &j) == v.end()) v.push_back(&j);
  impl_->tryConnect(j);
}

void PhysicsWorld::removeJoint(WheelJoint2D& j) {
  impl_->destroyJoint(j);
  auto& v = impl_->joints;
  v.erase(std::remove(v.begin(), v.end(), &j), v.end());
}

void PhysicsWorld::tryConnect(WheelJoint2D& j) {
  // An existing joint would make the connection attempt return early, so it is destroyed first and
  // the new settings take effect.
  impl_->destroyJoint(j);
  impl_->tryConnect(j);
}

void PhysicsWorld::flushExitsOf(Collider2D& c) { impl_->flushExitsOf(c); }

void PhysicsWorld::dropCollider(Collider2D& c) {
  impl_->detach(c);
  // Must follow the detach, which may itself queue exits; these are discarded without a report.
  impl_->dropExitsOf(c);
}

void PhysicsWorld::reattachBelow(GameObject& obj) {
  for (size_t i = 0; i < impl_->colliders.size(); ++i) {
    Collider2D* c = impl_->colliders[i];
    GameObject& o = c->gameObject();
    // Only colliders whose nearest body has changed are rebuilt; the rest of the subtree keeps its
    // fixtures and contacts.
    if ((&o == &obj || o.isChildOf(obj)) && Impl::nearestBody(*c) != c->owner_) impl_->build(*c);
  }
}

}  // namespace wompel

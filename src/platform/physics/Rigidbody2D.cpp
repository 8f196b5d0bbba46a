/*
 * Keeps a component's fields and its Box2D body in step. ensureBody makes the body from the fields
 * and the transform, and releaseBody gives it up; while there is none, velocity, mass and the like
 * live in the fields alone. Continuous forces only add up in the pending sums for the next step,
 * whereas impulses act on the body at once and are lost without a dynamic one. Code here that
 * writes or reads the transform for the body then stores its change count in syncedCount_, so that
 * later moves by other code can be told apart.
 */
#include "platform/physics/Rigidbody2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/PhysicsGeometry.h"
#include "platform/physics/PhysicsWorld.h"

namespace wompel {

namespace {
// The lower bound keeps the mass above 0, because Box2D turns a mass of 0 or less into 1 kg.
constexpr float kMinMass = 1e-4f, kMaxMass = 1e9f;  // kg

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

b2BodyType box2dType(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    default: return b2_dynamicBody;
  }
}
}  // namespace

void Rigidbody2D::fields(FieldList<Rigidbody2D>& f) {
  f.add("bodyType", &Rigidbody2D::bodyType_)
      .add("mass", &Rigidbody2D::mass_)
      .add("linearDrag", &Rigidbody2D::linearDrag_)
      .add("angularDrag", &Rigidbody2D::angularDrag_)
      .add("gravityScale", &Rigidbody2D::gravityScale_)
      .add("inertia", &Rigidbody2D::inertia_)
      .add("velocity", &Rigidbody2D::velocity_)
      .add("angularVelocity", &Rigidbody2D::angularVelocity_)
      .add("constraints", &Rigidbody2D::constraints_);
}

Rigidbody2D::~Rigidbody2D() { releaseBody(); }

// Returns the existing body if there is one, so it may be called repeatedly; null means that no
// physics system is installed.
b2Body* Rigidbody2D::ensureBody() {
  if (body_) return body_;
  if (!world_) world_ = engine().system<PhysicsWorld>();
  if (!world_) return nullptr;
  Transform& t = transform();
  Vec3 p = t.position();
  // Box2D asserts that a new body's position and velocities are finite, so bad values are replaced
  // by zeros before CreateBody sees them.
  const bool placed = geometry::withinWorld(p.xy());
  if (!placed) {
    engine().log().warn("Physics: \"" + gameObject().path() + "\" has no valid position; its body starts at 0, 0");
  }
  b2BodyDef def;
  def.type = box2dType(bodyType_);
  def.position.Set(placed ? p.x : 0.0f, placed ? p.y : 0.0f);
  def.angle = t.eulerZ() * kDeg2Rad;
  Vec2 free = freezeMask();
  Vec2 v = finite(velocity_) ? velocity_ : Vec2{};
  def.linearVelocity.Set(v.x * free.x, v.y * free.y);
  def.angularVelocity = freezeRotation() || !std::isfinite(angularVelocity_) ? 0.0f : angularVelocity_ * kDeg2Rad;
  def.linearDamping = std::max(0.0f, linearDrag_);
  def.angularDamping = std::max(0.0f, angularDrag_);
  def.gravityScale = gravityScale_;
  def.fixedRotation = freezeRotation();
  def.enabled = isActiveAndEnabled();
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  body_ = world_->box2d().CreateBody(&def);
  // The id is drawn once and outlives the body, so a body made again keeps its old id.
  if (id_ == 0) id_ = world_->nextId();
  frozenAt_ = {def.position.x, def.position.y};
  syncedCount_ = t.changeCount();
  world_->addBody(*this);
  // A b2BodyDef has no mass, so the field is put in separately once the body exists.
  applyMass();
  return body_;
}

// Runs from onDestroy and again from the destructor; the cleared body_ makes the second call do
// nothing. If the world was torn down first, it has already nulled both pointers.
void Rigidbody2D::releaseBody() {
  if (world_ && body_) {
    world_->removeBody(*this);
  }
  body_ = nullptr;
}

void Rigidbody2D::onEnable() {
  if (!ensureBody()) return;
  // Back in the simulation where the transform says, not where it left.
  Transform& t = transform();
  Vec3 p = t.position();
  if (geometry::withinWorld(p.xy())) {
    float angle = t.eulerZ() * kDeg2Rad;
    b2Vec2 cur = body_->GetPosition();
    // The remainder ignores whole turns: a body at 370 degrees matches a transform at 10, so it is
    // not reset and keeps its turn count.
    if (cur.x != p.x || cur.y != p.y || std::fabs(std::remainder(body_->GetAngle() - angle, 2 * kPi)) > 1e-6f) {
      body_->SetTransform({p.x, p.y}, angle);
    }
    frozenAt_ = {p.x, p.y};
  }
  syncedCount_ = t.changeCount();
  body_->SetEnabled(true);
  body_->SetAwake(true);
  // Colliders of children that joined another body (or none) before this one existed.
  world_->reattachBelow(gameObject());
}

// The body is switched off, not removed, so its fixtures and velocity are still there when
// onEnable switches it on again.
void Rigidbody2D::onDisable() {
  if (!body_) return;
  b2Vec2 v = body_->GetLinearVelocity();
  velocity_ = {v.x, v.y};
  angularVelocity_ = body_->GetAngularVelocity() * kRad2Deg;
  body_->SetEnabled(false);
}

void Rigidbody2D::onDestroy() { releaseBody(); }

// One factor per axis, 0 for frozen and 1 for free, to multiply velocities and impulses by.
Vec2 Rigidbody2D::freezeMask() const {
  return {hasFlag(constraints_, RigidbodyConstraints2D::FreezePositionX) ? 0.0f : 1.0f,
          hasFlag(constraints_, RigidbodyConstraints2D::FreezePositionY) ? 0.0f : 1.0f};
}

void Rigidbody2D::applyMass() {
  if (!body_ || body_->GetType() != b2_dynamicBody) return;
  // The shapes give the centre of mass and the spread; the field gives the mass.
  float total = 0, I = 0;
  b2Vec2 center(0, 0);
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) {
    // Triggers carry no mass, so sensors on a car do not shift its balance.
    if (f->IsSensor()) continue;
    b2MassData md;
    // With density 1 the mass equals the area. Box2D gives md.I about the body's origin, not the
    // shape's centre, so the shapes' values can simply be added.
    f->GetShape()->ComputeMass(&md, 1.0f);
    total += md.mass;
    center += md.mass * md.center;
    I += md.I;
  }
  float m = std::clamp(std::isfinite(mass_) ? mass_ : 1.0f, kMinMass, kMaxMass);
  b2MassData data;
  data.mass = m;
  // Scales the area sums to the wanted mass. Areas 1 and 3 centred at x = 0 and x = 4 with a mass
  // of 8 give a centre at 12 / 4 = 3 and an inertia multiplied by 8 / 4 = 2.
  if (total > 0) {
    center *= 1.0f / total;
    data.center = center;
    data.I = I * (m / total);
  } else {
    data.center.SetZero();
    data.I = 0;
  }
  // The field is about the centre of mass while Box2D expects the origin, hence the added m * d².
  // Inertia 2, mass 4 and a centre 0.5 m away give 2 + 4 * 0.25 = 3.
  if (inertia_ > 0 && std::isfinite(inertia_)) data.I = std::min(inertia_, 1e12f) + m * b2Dot(data.center, data.center);
  // Box2D aborts unless the inertia about the centre stays above 0 in floats,
  // which rounding can break for a tiny shape far from the body's origin.
  float offset = m * b2Dot(data.center, data.center);
  if (!std::isfinite(data.I) || !std::isfinite(offset)) {
    data.I = 0;  // beyond any sense: the body does not turn by itself
  } else if (data.I > 0 && !(data.I - offset > 0)) {
    // Lifts the inertia just above the offset: 1000 becomes about 1000.1. The relative part
    // survives rounding at large offsets, the constant at tiny ones.
    data.I = offset * (1 + 1e-4f) + 1e-6f;
  }
  body_->SetMassData(&data);
}

void Rigidbody2D::setMass(float kg) {
  if (!std::isfinite(kg)) return;
  mass_ = std::clamp(kg, kMinMass, kMaxMass);
  applyMass();
}

void Rigidbody2D::setGravityScale(float scale) {
  if (!std::isfinite(scale)) return;
  gravityScale_ = scale;
  if (body_) {
    body_->SetGravityScale(scale);
    body_->SetAwake(true);
  }
}

void Rigidbody2D::setAngularDrag(float drag) {
  if (!std::isfinite(drag)) return;
  angularDrag_ = std::max(0.0f, drag);
  if (body_) body_->SetAngularDamping(angularDrag_);
}

float Rigidbody2D::inertia() const {
  if (!body_ || body_->GetType() != b2_dynamicBody) return inertia_;
  b2Vec2 c = body_->GetLocalCenter();
  // Undoes the shift made in applyMass: 3 about the origin, less 4 * 0.25, reads 2 again.
  return body_->GetInertia() - body_->GetMass() * b2Dot(c, c);
}

Vec2 Rigidbody2D::velocity() const {
  if (!body_) return velocity_;
  b2Vec2 v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

void Rigidbody2D::setVelocity(Vec2 v) {
  if (!finite(v)) return;
  Vec2 free = freezeMask();
  velocity_ = {v.x * free.x, v.y * free.y};
  if (body_) body_->SetLinearVelocity({velocity_.x, velocity_.y});
}

float Rigidbody2D::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * kRad2Deg : angularVelocity_; }

void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
  if (!std::isfinite(degreesPerSecond)) return;
  angularVelocity_ = freezeRotation() ? 0.0f : degreesPerSecond;
  if (body_) body_->SetAngularVelocity(angularVelocity_ * kDeg2Rad);
}

Vec2 Rigidbody2D::position() const {
  if (!body_) return transform().position().xy();
  b2Vec2 p = body_->GetPosition();
  return {p.x, p.y};
}

void Rigidbody2D::setPosition(Vec2 p) {
  if (!geometry::withinWorld(p)) return;
  Transform& t = transform();
  t.setPosition({p.x, p.y, t.position().z});
  if (body_) {
    body_->SetTransform({p.x, p.y}, body_->GetAngle());
    body_->SetAwake(true);
    // Marks the transform write above as already carried over to the body. The frozen position
    // moves along too, or frozen axes would still hold the old place.
    syncedCount_ = t.changeCount();
  }
  frozenAt_ = p;
}

float Rigidbody2D::rotation() const { return body_ ? body_->GetAngle() * kRad2Deg : transform().eulerZ(); }

void Rigidbody2D::setRotation(float degrees) {
  if (!std::isfinite(degrees)) return;
  Transform& t = transform();
  t.setRotation(Quat::fromZDegrees(degrees));
  if (body_) {
    // Steadying code sets the angle the body already has every frame; leave
    // the body alone then (a teleport resets its swept motion).
    if (std::fabs(degrees * kDeg2Rad - body_->GetAngle()) > 1e-3f * kDeg2Rad) {
      body_->SetTransform(body_->GetPosition(), degrees * kDeg2Rad);
      body_->SetAwake(true);
    }
    // Needed even when the body was left alone, since the transform was written either way.
    syncedCount_ = t.changeCount();
  }
}

Vec2 Rigidbody2D::worldCenterOfMass() const {
  if (!body_) return position();
  b2Vec2 c = body_->GetWorldCenter();
  return {c.x, c.y};
}

void Rigidbody2D::setConstraints(RigidbodyConstraints2D c) {
  constraints_ = c & RigidbodyConstraints2D::FreezeAll;
  if (!body_) return;
  b2Vec2 p = body_->GetPosition();
  // Newly frozen axes hold the place where the body is now.
  frozenAt_ = {p.x, p.y};
  body_->SetFixedRotation(freezeRotation());  // resets the mass data
  // Without this the body would keep a mass computed from its fixtures' densities instead of the
  // field.
  applyMass();
  Vec2 free = freezeMask();
  b2Vec2 v = body_->GetLinearVelocity();
  body_->SetLinearVelocity({v.x * free.x, v.y * free.y});
  body_->SetAwake(true);
  keepVelocity();
}

void Rigidbody2D::setFreezeRotation(bool on) {
  setConstraints(on ? constraints_ | RigidbodyConstraints2D::FreezeRotation
                    : constraints_ & ~RigidbodyConstraints2D::FreezeRotation);
}

void Rigidbody2D::addForce(Vec2 force, ForceMode2D mode) {
  if (!finite(force)) return;
  if (mode == ForceMode2D::Force) {
    // Kept unmasked and even without a body, unlike the impulse below.
    pendingForce_ += force;
    return;
  }
  if (!body_ || body_->GetType() != b2_dynamicBody) return;
  Vec2 free = freezeMask();
  body_->ApplyLinearImpulseToCenter({force.x * free.x, force.y * free.y}, true);
  keepVelocity();
}

void Rigidbody2D::addForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode2D mode) {
  if (!finite(force) || !finite(worldPoint)) return;
  Vec2 r = worldPoint - worldCenterOfMass();
  // The 2D cross product of arm and force: an arm of (2, 0) and a force of (0, 3) give 6,
  // counter-clockwise. The arm is taken at the time of the call, so motion before the next step
  // does not alter the torque.
  float torque = r.x * force.y - r.y * force.x;  // physical N·m
  if (mode == ForceMode2D::Force) {
    pendingForce_ += force;
    pendingTorque_ += torque;
    return;
  }
  if (!body_ || body_->GetType() != b2_dynamicBody) return;
  Vec2 free = freezeMask();
  body_->ApplyLinearImpulseToCenter({force.x * free.x, force.y * free.y}, true);
  body_->ApplyAngularImpulse(torque, true);
  keepVelocity();
}

void Rigidbody2D::addTorque(float torque, ForceMode2D mode) {
  if (!std::isfinite(torque)) return;
  if (mode == ForceMode2D::Force) {
    // The conversion makes degree units come out right: an impulse of 90 on inertia 1 becomes
    // 1.571, which adds 1.571 rad/s, or 90 degrees per second.
    pendingTorque_ += torque * kDeg2Rad;
    return;
  }
  if (!body_ || body_->GetType() != b2_dynamicBody) return;
  body_->ApplyAngularImpulse(torque * kDeg2Rad, true);
  keepVelocity();
}

// Needs an existing body; callers check body_ first.
void Rigidbody2D::keepVelocity() {
  // The fields are what a copy takes over, so they follow every change at once.
  b2Vec2 v = body_->GetLinearVelocity();
  velocity_ = {v.x, v.y};
  angularVelocity_ = body_->GetAngularVelocity() * kRad2Deg;
}

bool Rigidbody2D::isAwake() const { return body_ && body_->IsAwake(); }
void Rigidbody2D::wakeUp() {
  if (body_) body_->SetAwake(true);
}
bool Rigidbody2D::isSimulated() const { return body_ && body_->IsEnabled(); }

}  // namespace wompel

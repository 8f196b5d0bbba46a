#pragma once
// A rigid body: the object's transform follows it after every physics step, and
// moving the transform by code moves (teleports) the body. Colliders on the same
// object and on children without a body of their own belong to it.
#include <cstdint>

#include "core/Math.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/physics/PhysicsTypes.h"

class b2Body;

namespace wompel {

class PhysicsWorld;

class Rigidbody2D : public Component {
  WOMPEL_COMPONENT(Rigidbody2D)

public:
  Rigidbody2D() = default;
  ~Rigidbody2D() override;

  static void fields(FieldList<Rigidbody2D>& f);

  RigidbodyType2D bodyType() const { return bodyType_; }
  // kg, 0.0001 to 10^9. The colliders' shapes spread it (centre of mass, inertia).
  float mass() const { return mass_; }
  void setMass(float kg);
  float gravityScale() const { return gravityScale_; }
  void setGravityScale(float scale);
  // Damping of the linear and the angular velocity (per second).
  float linearDrag() const { return linearDrag_; }
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float drag);
  // kg·m² about the centre of mass; 0 in the field means "from the shapes".
  float inertia() const;

  // m/s, world space.
  Vec2 velocity() const;
  void setVelocity(Vec2 v);
  // Degrees per second, counter-clockwise positive.
  float angularVelocity() const;
  void setAngularVelocity(float degreesPerSecond);

  // World position of the body (the object's position) and its rotation in
  // degrees, not wrapped: a body that turned once and a bit reads 370.
  Vec2 position() const;
  void setPosition(Vec2 p);
  float rotation() const;
  void setRotation(float degrees);
  Vec2 worldCenterOfMass() const;

  RigidbodyConstraints2D constraints() const { return constraints_; }
  void setConstraints(RigidbodyConstraints2D c);
  bool freezeRotation() const { return hasFlag(constraints_, RigidbodyConstraints2D::FreezeRotation); }
  void setFreezeRotation(bool on);

  // Force: N, applied over the next physics step. Impulse: N·s, applied at once.
  void addForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
  void addForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode2D mode = ForceMode2D::Force);
  // In degree units: a torque impulse J changes the angular velocity by J / inertia
  // degrees per second (a torque τ by τ / inertia degrees per second each second).
  void addTorque(float torque, ForceMode2D mode = ForceMode2D::Force);

  bool isAwake() const;
  void wakeUp();
  // In the simulation now: active object, enabled component, physics installed.
  bool isSimulated() const;

protected:
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

private:
  friend class PhysicsWorld;
  friend class Collider2D;
  friend class WheelJoint2D;

  // Creates the Box2D body if the world exists (enabled only while live).
  b2Body* ensureBody();
  void releaseBody();
  void applyMass();
  // Copies the body's velocities into the fields.
  void keepVelocity();
  Vec2 freezeMask() const;

  RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
  float mass_ = 1;
  float linearDrag_ = 0;
  float angularDrag_ = 0.05f;
  float gravityScale_ = 1;
  float inertia_ = 0;
  Vec2 velocity_{};
  float angularVelocity_ = 0;
  RigidbodyConstraints2D constraints_ = RigidbodyConstraints2D::None;

  PhysicsWorld* world_ = nullptr;
  b2Body* body_ = nullptr;
  uint64_t id_ = 0;
  uint64_t syncedCount_ = 0;   // transform change count after our last write
  Vec2 pendingForce_{};        // N, for the next step
  float pendingTorque_ = 0;    // N·m (radian units), for the next step
  Vec2 frozenAt_{};            // position the frozen axes hold
  bool awakeAtStep_ = false;   // awake when the current step began
  bool wroteThisStep_ = false; // the last step wrote the transform
  bool overflowed_ = false;    // has been put back once (logged)
};

}  // namespace wompel

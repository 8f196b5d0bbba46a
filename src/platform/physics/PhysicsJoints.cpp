#include "platform/physics/PhysicsWorldImpl.h"

namespace wompel {

b2Body* PhysicsWorld::Impl::groundBody() {
  if (!ground) {
    b2BodyDef def;
    ground = world.CreateBody(&def);
  }
  return ground;
}

void PhysicsWorld::Impl::tryConnect(WheelJoint2D& j) {
  if (j.joint_ || !j.wanted_ || j.broken_) return;
  Rigidbody2D* own = j.gameObject().getComponent<Rigidbody2D>();
  if (!own) {
    if (!j.warned_) {
      engine.log().warn("Physics: WheelJoint2D on \"" + j.gameObject().path() + "\" needs a Rigidbody2D on its object");
      j.warned_ = true;
    }
    return;
  }
  Rigidbody2D* other = j.connectedBody_.get();
  if (!other && j.hadConnected_) {
    j.broken_ = true;  // the body it held is gone
    return;
  }
  b2Body* bodyB = own->ensureBody();
  b2Body* bodyA = other ? other->ensureBody() : groundBody();
  if (!bodyA || !bodyB || bodyA == bodyB) return;
  if (live(*own)) teleportIfMoved(*own);
  if (other && live(*other)) teleportIfMoved(*other);

  Vec3 ownScale = own->transform().lossyScale();
  Vec3 worldAnchor = own->transform().transformPoint(Vec3(j.anchor_));
  if (j.autoConfigureConnectedAnchor_) {
    j.connectedAnchor_ = other ? other->transform().inverseTransformPoint(worldAnchor).xy() : worldAnchor.xy();
    // Once: a joint made again later (switched off and on, or in a copy) must
    // not take a compressed spring for its rest point. A new anchor or body
    // asks for it again (WheelJoint2D).
    j.autoConfigureConnectedAnchor_ = false;
    j.autoConfigured_ = true;
  }
  b2WheelJointDef def;
  def.bodyA = bodyA;
  def.bodyB = bodyB;
  def.localAnchorB.Set(j.anchor_.x * ownScale.x, j.anchor_.y * ownScale.y);
  if (other) {
    Vec3 s = other->transform().lossyScale();
    def.localAnchorA.Set(j.connectedAnchor_.x * s.x, j.connectedAnchor_.y * s.y);
  } else {
    def.localAnchorA.Set(j.connectedAnchor_.x, j.connectedAnchor_.y);
  }
  if (!geometry::withinWorld(Vec2{def.localAnchorA.x, def.localAnchorA.y}) ||
      !geometry::withinWorld(Vec2{def.localAnchorB.x, def.localAnchorB.y})) {
    if (!j.warned_) {
      engine.log().warn("Physics: WheelJoint2D on \"" + j.gameObject().path() + "\": an anchor lies beyond 100 km; no joint");
      j.warned_ = true;
    }
    return;
  }
  // In the connected body's frame, so a joint made again on a tilted car keeps its axis.
  float axisAngle = j.suspension_.angle * kDeg2Rad;
  def.localAxisA.Set(detmath::cosf(axisAngle), detmath::sinf(axisAngle));
  if (j.suspension_.frequency > 0 && std::isfinite(j.suspension_.frequency)) {
    // Bounded so the spring's stiffness stays a number the solver can use.
    b2LinearStiffness(def.stiffness, def.damping, std::min(j.suspension_.frequency, 1000.0f),
                      std::clamp(j.suspension_.dampingRatio, 0.0f, 100.0f), bodyA, bodyB);
  } else {
    def.enableLimit = true;  // no spring: the wheel holds its place on the axis
  }
  def.enableMotor = j.useMotor_;
  def.motorSpeed = WheelJoint2D::motorSpeedRadians(j.motor_);
  def.maxMotorTorque = WheelJoint2D::motorTorque(j.motor_);
  def.collideConnected = j.enableCollision_;
  def.userData.pointer = reinterpret_cast<uintptr_t>(&j);
  j.joint_ = world.CreateJoint(&def);
  j.hadConnected_ = other != nullptr;
}

void PhysicsWorld::Impl::destroyJoint(WheelJoint2D& j) {
  if (j.joint_) {
    b2Joint* joint = j.joint_;
    j.joint_ = nullptr;
    world.DestroyJoint(joint);
  }
}

}  // namespace wompel

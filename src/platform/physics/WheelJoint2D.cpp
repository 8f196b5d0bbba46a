/*
 * Holds a wheel joint's settings and tells the physics world when the Box2D joint is wanted; the
 * world makes it and sets joint_. Enabling registers the component, while disabling or destroying
 * withdraws it. A new body, anchor or suspension goes through rebuild, but motor changes are
 * written straight into the live joint.
 */
#include "platform/physics/WheelJoint2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"

namespace wompel {

void WheelJoint2D::fields(FieldList<WheelJoint2D>& f) {
  f.add("connectedBody", &WheelJoint2D::connectedBody_)
      .add("anchor", &WheelJoint2D::anchor_)
      .add("connectedAnchor", &WheelJoint2D::connectedAnchor_)
      .add("autoConfigureConnectedAnchor", &WheelJoint2D::autoConfigureConnectedAnchor_)
      .add("enableCollision", &WheelJoint2D::enableCollision_)
      .add("suspension", &WheelJoint2D::suspension_)
      .add("motor", &WheelJoint2D::motor_)
      .add("useMotor", &WheelJoint2D::useMotor_);
}

WheelJoint2D::~WheelJoint2D() {
  // removeJoint can run several times for one component (disable, destroy, destructor), so it must
  // accept a joint already taken out.
  if (world_) world_->removeJoint(*this);
}

void WheelJoint2D::onEnable() {
  if (!world_) world_ = engine().system<PhysicsWorld>();
  wanted_ = true;
  if (world_) world_->addJoint(*this);
}

void WheelJoint2D::onDisable() {
  wanted_ = false;
  if (world_) world_->removeJoint(*this);
}

void WheelJoint2D::onDestroy() {
  wanted_ = false;
  if (world_) world_->removeJoint(*this);
}

void WheelJoint2D::rebuild() {
  // A new setting gives a joint that came loose another chance to connect.
  broken_ = false;
  if (world_ && wanted_) {
    world_->addJoint(*this);
    world_->tryConnect(*this);
  }
}

void WheelJoint2D::reconfigure() {
  // Only a computed anchor is released for computing again; one that was given stays.
  if (autoConfigured_) {
    autoConfigureConnectedAnchor_ = true;
    autoConfigured_ = false;
  }
}

void WheelJoint2D::setConnectedBody(Rigidbody2D* body) {
  connectedBody_ = body;
  hadConnected_ = false;
  // Must come before rebuild, which may connect at once and would use the old anchor.
  reconfigure();
  rebuild();
}

void WheelJoint2D::setAnchor(Vec2 a) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y)) return;
  anchor_ = a;
  reconfigure();
  rebuild();
}

void WheelJoint2D::setSuspension(JointSuspension2D s) {
  if (!std::isfinite(s.frequency) || !std::isfinite(s.dampingRatio) || !std::isfinite(s.angle)) return;
  suspension_ = s;
  rebuild();
}

void WheelJoint2D::setMotor(JointMotor2D m) {
  if (!std::isfinite(m.motorSpeed) || !std::isfinite(m.maxMotorTorque)) return;
  motor_ = m;
  if (auto* j = static_cast<b2WheelJoint*>(joint_)) {
    j->SetMotorSpeed(motorSpeedRadians(m));
    j->SetMaxMotorTorque(motorTorque(m));
  }
}

float WheelJoint2D::motorSpeedRadians(const JointMotor2D& m) {
  // For example, -720 degrees per second becomes about -12.57 rad/s.
  return std::clamp(m.motorSpeed, -1e6f, 1e6f) * kDeg2Rad;  // degrees per second
}

float WheelJoint2D::motorTorque(const JointMotor2D& m) { return std::clamp(m.maxMotorTorque, 0.0f, 1e9f); }

void WheelJoint2D::setUseMotor(bool on) {
  useMotor_ = on;
  if (auto* j = static_cast<b2WheelJoint*>(joint_)) {
    j->EnableMotor(on);
    // Box2D does not solve joints between sleeping bodies, so a resting wheel has to be woken to
    // feel the motor.
    j->GetBodyA()->SetAwake(true);
    j->GetBodyB()->SetAwake(true);
  }
}

Rigidbody2D* WheelJoint2D::attachedRigidbody() const { return gameObject().getComponent<Rigidbody2D>(); }

float WheelJoint2D::jointSpeed() const {
  auto* j = static_cast<b2WheelJoint*>(joint_);
  return j ? j->GetJointAngularSpeed() * kRad2Deg : 0.0f;
}

}  // namespace wompel

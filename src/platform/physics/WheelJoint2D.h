#pragma once
// A wheel joint: the joint's own body (the wheel) turns freely and slides on a
// sprung axis fixed in the connected body (the car). Put it on the wheel's
// object, which needs a Rigidbody2D; without a connected body the wheel is tied
// to a fixed point of the world.
#include <cstdint>

#include "core/Math.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/physics/PhysicsTypes.h"

class b2Joint;

namespace wompel {

class PhysicsWorld;
class Rigidbody2D;

class WheelJoint2D : public Component {
  WOMPEL_COMPONENT(WheelJoint2D)

public:
  WheelJoint2D() = default;
  ~WheelJoint2D() override;

  static void fields(FieldList<WheelJoint2D>& f);

  Rigidbody2D* connectedBody() const { return connectedBody_.get(); }
  void setConnectedBody(Rigidbody2D* body);
  // Anchor in the own object's local space; connected anchor in the connected
  // object's local space (a world point without a connected body).
  Vec2 anchor() const { return anchor_; }
  void setAnchor(Vec2 a);
  Vec2 connectedAnchor() const { return connectedAnchor_; }
  // When on, the connected anchor is computed from the anchor when the joint is
  // first made; it then switches off, so the rest point stays that one (until a
  // new anchor or connected body is set, which computes it again).
  bool autoConfigureConnectedAnchor() const { return autoConfigureConnectedAnchor_; }
  void setAutoConfigureConnectedAnchor(bool on) {
    autoConfigureConnectedAnchor_ = on;
    autoConfigured_ = false;
  }
  bool enableCollision() const { return enableCollision_; }

  JointSuspension2D suspension() const { return suspension_; }
  void setSuspension(JointSuspension2D s);
  // Read, change, write back: JointMotor2D m = j.motor(); m.motorSpeed = -720; j.setMotor(m);
  JointMotor2D motor() const { return motor_; }
  void setMotor(JointMotor2D m);
  bool useMotor() const { return useMotor_; }
  void setUseMotor(bool on);

  Rigidbody2D* attachedRigidbody() const;
  // Degrees per second of the own body relative to the connected one.
  float jointSpeed() const;
  // The Box2D joint exists (both bodies present).
  bool isConnected() const { return joint_ != nullptr; }

protected:
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

private:
  friend class PhysicsWorld;

  void rebuild();
  // The motor as Box2D gets it, bounded so that a wild value cannot turn the
  // solver's numbers into infinities.
  static float motorSpeedRadians(const JointMotor2D& m);
  static float motorTorque(const JointMotor2D& m);
  // A computed connected anchor is computed again for a new anchor or body.
  void reconfigure();

  Ref<Rigidbody2D> connectedBody_;
  Vec2 anchor_{};
  Vec2 connectedAnchor_{};
  bool autoConfigureConnectedAnchor_ = true;
  bool enableCollision_ = false;
  JointSuspension2D suspension_{};
  JointMotor2D motor_{};
  bool useMotor_ = false;

  PhysicsWorld* world_ = nullptr;
  b2Joint* joint_ = nullptr;
  bool wanted_ = false;   // live; the world makes the joint when both bodies exist
  bool broken_ = false;   // a body it joined was removed; stays loose
  bool hadConnected_ = false;
  bool warned_ = false;
  bool autoConfigured_ = false;  // the connected anchor was computed, not given
};

}  // namespace wompel

#pragma once
// The player's car. The wheel motors drive it on their own; this controller adds
// the jump and the ramp somersault, the heavier fall, the landing sound, the
// steadying after a somersault, the speed changes of the track zones and the
// crash break-up.
#include <cstdint>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/WheelJoint2D.h"
#include "vehicle/RaceEvents.h"

namespace wompel {

class AudioManager;
class UiMethods;

class WompelCarMovement : public Behaviour {
public:
  // Fields in the order scene files and copies see them. Angles in degrees.
  Ref<GameObject> frontWheel;              // child 4, found at start-up
  Ref<GameObject> backWheel;               // child 5
  Ref<GameObject> chassie;                 // child 3
  Ref<CircleCollider2D> frontWheelCollider;
  Ref<CircleCollider2D> backWheelCollider;
  Ref<BoxCollider2D> chassieCollider;
  Ref<GameObject> destructedWompelCar;     // scene data; unused by the controller
  Ref<RaceEvents> igm;
  Ref<GameObject> centerOfMass;            // scene data; unused by the controller
  float originalMotorSpeed = 0;            // front joint's motor speed at start-up; base of every boost
  bool jointsReleased = false;             // true only on the crash copy
  int32_t hasBetterWheels = 0;             // equipped wheels index
  bool isOnRamp = false;                   // written by the ramp-surface zone
  Ref<AudioManager> am;
  float jumpTimer = 0;                     // a jump needs it at or below 0
  Ref<Rigidbody2D> rb;
  Ref<Rigidbody2D> fw;                     // front wheel body (scene)
  Ref<Rigidbody2D> bw;                     // back wheel body (scene)
  float originalSpeed = 0;
  int32_t originalAngularDrag = 0;         // truncated toward zero
  std::vector<Ref<WheelJoint2D>> wheels;   // [0] front, [1] back; only these two are driven
  bool isOnRampTop = false;                // written by the ramp-top zone
  float speed = 3;                         // read only by addRampForce
  float jumpForce = 3;                     // the race manager may raise it
  float respawnAndLandingTimer = 0;        // no landing sound while >= 0
  bool waslastFrameOnGround = false;
  int32_t balancingDelay = 0;              // 1 after a somersault until the car has turned far enough

  WOMPEL_COMPONENT(WompelCarMovement)
  static void fields(FieldList<WompelCarMovement>& f);
  // Scene-bindable operations (the on-screen jump control calls "jump").
  static void registerMethods(UiMethods& methods);

  // Where a jump press comes from: each reaches the car at its own point of
  // the frame, which a re-run of the race must repeat (RaceInputs).
  enum class JumpFrom { Button, Key, AfterUpdate };
  void jump();  // the jump control
  void pressJump(JumpFrom from);
  void boost(float multiplier);
  void unBoost();
  // Leaves a flying, breaking copy tagged "CrashCar" for despawnTime seconds and
  // deactivates this car until the race manager brings it back.
  void releaseJoints(float despawnTime);
  void resetForces();
  bool isVehicleOnGround() const;
  bool isLanding() const;
  static bool isGrounded(const Collider2D* collider);
  void addRampForce();

  // Tag of the crash copy; the copy's name carries " (Clone)".
  static constexpr const char* kCrashTag = "CrashCar";

protected:
  void awake() override;
  void start() override;
  void update() override;

private:
  static constexpr float kWheelRadius = 0.3f;  // about; where the dust of a landing rises
  void showLandingDust();  // visual only
  void playSound(const char* name);
  RaceEvents* raceManager();
  void setMotorSpeed(float motorSpeed);
};

}  // namespace wompel

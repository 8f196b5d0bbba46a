// The car controller's rules on a flat track: when a jump request jumps, turns
// a somersault or does nothing; the zone speed changes with the wheel bonus;
// the landing sound; the crash copy; the respawn at a checkpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CarTestSupport.h"
#include "platform/Resources.h"
#include "platform/present/UiEvent.h"
#include "platform/present/UiSystem.h"
#include "vehicle/Destroyer.h"

using namespace wompel;
using test::CarWorld;

namespace {

// What a single jump request does, by the state the car is in when it comes.
struct JumpCase {
  const char* what;
  bool airborne;       // lifted 3 units and left to fall for a step
  bool onRamp;         // the ramp-surface flag
  bool onRampTop;      // the ramp-top flag
  float rotation;      // body rotation set before the request
  float jumpTimer;
  const char* sound;   // "jump", "salto" or nullptr for nothing
  float factor;        // normal jump: 5 or 6
};

class CarJump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(CarJump, FollowsTheJumpRules) {
  const JumpCase& c = GetParam();
  CarWorld w("carFlat");
  w.settle();
  Rigidbody2D& rb = w.body();
  if (c.airborne) {
    Vec3 p = w.car()->transform().position();
    w.car()->transform().setPosition({p.x, p.y + 3, p.z});
    w.frames(1);
  }
  // The wheels follow the root's transform; one step lets the contacts catch up.
  rb.setRotation(c.rotation);
  w.frames(1);
  rb.setRotation(c.rotation);
  ASSERT_FLOAT_EQ(rb.rotation(), c.rotation);
  w.ctl().isOnRamp = c.onRamp;
  w.ctl().isOnRampTop = c.onRampTop;
  w.ctl().jumpTimer = c.jumpTimer;
  const int jumps = w.starts("jump"), saltos = w.starts("salto");
  const int score = w.igm().score;
  const float dragBefore = rb.angularDrag();

  w.ctl().jump();

  const bool salto = c.sound && std::string(c.sound) == "salto";
  const bool normal = c.sound && std::string(c.sound) == "jump";
  EXPECT_EQ(w.starts("jump") - jumps, normal ? 1 : 0);
  EXPECT_EQ(w.starts("salto") - saltos, salto ? 1 : 0);
  EXPECT_EQ(w.igm().saltoCounter, salto ? 1 : 0);
  EXPECT_EQ(w.igm().score - score, salto ? 10 : 0);
  EXPECT_EQ(w.ctl().balancingDelay, salto ? 1 : 0);
  EXPECT_FLOAT_EQ(rb.angularDrag(), salto ? 0.1f : dragBefore);
  // Only the normal jump sets the block timer; a somersault leaves it alone.
  EXPECT_FLOAT_EQ(w.ctl().jumpTimer, normal ? 0.25f : c.jumpTimer);
  if (normal) {
    // Vertical speed zeroed, then jumpForce * factor / 3 on each of the three bodies.
    const float impulse = w.ctl().jumpForce * c.factor / 3;
    EXPECT_NEAR(rb.velocity().y, impulse / rb.mass(), 1e-3);
    EXPECT_NEAR(w.ctl().fw->velocity().y, impulse / w.ctl().fw->mass(), 1e-3);
    EXPECT_NEAR(w.ctl().bw->velocity().y, impulse / w.ctl().bw->mass(), 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CarJump,
    ::testing::Values(
        JumpCase{"OnTheGround", false, false, false, 0, 0, "jump", 5},
        JumpCase{"TimerStillRunning", false, false, false, 0, 0.1f, nullptr, 0},
        JumpCase{"TimerJustRunOut", false, false, false, 0, -0.01f, "jump", 5},
        JumpCase{"Airborne", true, false, false, 0, 0, nullptr, 0},
        JumpCase{"AirborneOnTheRampSurface", true, true, false, 0, 0, "jump", 6},
        JumpCase{"RampSurfaceTimerRunning", false, true, false, 0, 0.2f, nullptr, 0},
        JumpCase{"RampTopTiltedExactly15", false, false, true, 15, 0, "jump", 5},
        JumpCase{"RampTopTiltedAbove15", false, false, true, 16, 0, "salto", 0},
        JumpCase{"TiltedAbove15WithoutRampTop", false, false, false, 16, 0, "jump", 5},
        JumpCase{"RampTopAirborne", true, false, true, 16, 0, nullptr, 0}),
    [](const ::testing::TestParamInfo<JumpCase>& i) { return std::string(i.param.what); });

TEST(CarJumpRules, ASecondRequestOnTheTiltedRampTopScoresASecondSomersault) {
  CarWorld w("carFlat");
  w.settle();
  w.body().setRotation(20);
  w.frames(1);
  ASSERT_GT(w.body().rotation(), 15.0f);
  w.ctl().isOnRampTop = true;
  w.ctl().jump();
  w.ctl().jump();
  EXPECT_EQ(w.igm().saltoCounter, 2);
  EXPECT_EQ(w.igm().score, 20);
  EXPECT_EQ(w.starts("jump"), 0);
}

TEST(CarJumpRules, TheStartUpDragIsTruncatedAndIsWhatSteadyingAndResetRestore) {
  for (auto [drag, whole] : {std::pair{2.7f, 2}, std::pair{0.5f, 0}, std::pair{5.0f, 5}}) {
    SCOPED_TRACE(drag);
    CarWorld w("carFlat");
    w.body().setAngularDrag(drag);  // before the controller's start-up
    w.settle();
    EXPECT_EQ(w.ctl().originalAngularDrag, whole);
    w.body().setRotation(20);
    w.frames(1);
    w.ctl().isOnRampTop = true;
    w.ctl().jump();
    ASSERT_EQ(w.ctl().balancingDelay, 1);
    w.ctl().isOnRampTop = false;
    float highest = 0;
    for (int i = 0; i < 200; ++i) {
      w.frames(1);
      highest = std::max(highest, w.body().angularDrag());
    }
    if (whole == 0) EXPECT_FLOAT_EQ(highest, 0.1f) << "never raised";
    else EXPECT_GE(highest, static_cast<float>(whole)) << "raised back near level";
    w.ctl().resetForces();
    EXPECT_FLOAT_EQ(w.body().angularDrag(), static_cast<float>(whole));
  }
}

TEST(CarJumpRules, TheSpaceKeyAndTheJumpControlJump) {
  CarWorld w("carFlat");
  w.settle();
  const int before = w.starts("jump");
  w.press(Key::Space);
  EXPECT_EQ(w.starts("jump"), before + 1);
  EXPECT_GT(w.ctl().jumpTimer, 0.2f);

  // The on-screen control's binding, as a scene file writes it, once back on the ground.
  w.frames(150);
  UiCall call;
  call.target = w.car();
  call.component = "WompelCarMovement";
  call.method = "jump";
  std::string error;
  ASSERT_TRUE(w.engine.system<UiSystem>()->methods().call(call, nullptr, error)) << error;
  EXPECT_EQ(w.starts("jump"), before + 2);
}

// Motor speed after boost(m), relative to the start-up speed, by wheels index.
struct BoostCase {
  float multiplier;
  int wheels;
  float ratio;
};

class CarBoost : public ::testing::TestWithParam<BoostCase> {};

TEST_P(CarBoost, ScalesBothDrivenMotorsFromTheStartUpSpeed) {
  const BoostCase& c = GetParam();
  CarWorld w("carFlat", true, c.wheels);
  w.frames(1);
  WompelCarMovement& m = w.ctl();
  EXPECT_EQ(m.hasBetterWheels, c.wheels);
  ASSERT_GE(m.wheels.size(), 2u);
  const float base = m.originalMotorSpeed;
  ASSERT_NE(base, 0.0f);
  EXPECT_FLOAT_EQ(base, m.wheels[0]->motor().motorSpeed);
  // The start-up copies the front joint's motor to the back; give the back
  // wheel a torque of its own so a boost that copies the front's shows.
  JointMotor2D back = m.wheels[1]->motor();
  back.maxMotorTorque = m.wheels[0]->motor().maxMotorTorque * 2 + 7;
  m.wheels[1]->setMotor(back);
  const float torque0 = m.wheels[0]->motor().maxMotorTorque, torque1 = m.wheels[1]->motor().maxMotorTorque;
  ASSERT_NE(torque0, torque1);

  m.boost(c.multiplier);
  for (int i : {0, 1}) EXPECT_NEAR(m.wheels[i]->motor().motorSpeed, base * c.ratio, std::fabs(base) * 1e-5f) << i;
  EXPECT_NEAR(m.speed, m.originalSpeed * c.ratio, 1e-5f);
  EXPECT_FLOAT_EQ(m.wheels[0]->motor().maxMotorTorque, torque0);
  EXPECT_FLOAT_EQ(m.wheels[1]->motor().maxMotorTorque, torque1);

  m.unBoost();
  for (int i : {0, 1}) EXPECT_FLOAT_EQ(m.wheels[i]->motor().motorSpeed, base);
  EXPECT_FLOAT_EQ(m.speed, m.originalSpeed);
}

INSTANTIATE_TEST_SUITE_P(Multipliers, CarBoost,
                         ::testing::Values(BoostCase{0.1f, 0, 0.2f}, BoostCase{0.1f, 1, 0.6f}, BoostCase{0.1f, 2, 1.0f},
                                           BoostCase{0.3f, 2, 0.6f}, BoostCase{0.29f, 1, 1.74f},
                                           BoostCase{0.5f, 0, 1.0f}, BoostCase{0.6f, 2, 1.2f},
                                           BoostCase{0.7f, 0, 1.4f}, BoostCase{1.0f, 1, 2.0f}));

TEST(CarLanding, PlaysOncePerTouchDownAndNotWhileTheTimerRuns) {
  CarWorld w("carFlat");
  w.settle(80);
  // A car that stays on the ground plays nothing more.
  const int start = w.starts("landen");
  w.frames(100);
  EXPECT_EQ(w.starts("landen"), start);

  w.ctl().jump();
  w.frames(150);
  EXPECT_EQ(w.starts("landen"), start + 1);

  w.ctl().respawnAndLandingTimer = 10;
  w.ctl().jumpTimer = 0;
  w.ctl().jump();
  w.frames(150);
  EXPECT_EQ(w.starts("landen"), start + 1);
  EXPECT_TRUE(w.ctl().isLanding());
}

TEST(CarCrash, TheFlyingCopyLastsItsTimeAndTheCarWaitsInactive) {
  CarWorld w("carFlat");
  w.settle();
  GameObject* car = w.car();
  w.ctl().releaseJoints(1.0f);

  EXPECT_FALSE(car->activeSelf());
  EXPECT_EQ(w.engine.findWithTag("Player"), nullptr);
  auto copies = w.engine.findAllWithTag("CrashCar");
  ASSERT_EQ(copies.size(), 1u);
  GameObject* copy = copies[0];
  EXPECT_NE(asciiLower(copy->name()).find("clone"), std::string::npos) << copy->name();
  auto* ctl = copy->getComponent<WompelCarMovement>();
  ASSERT_NE(ctl, nullptr);
  EXPECT_TRUE(ctl->jointsReleased);
  EXPECT_FALSE(ctl->enabled());
  EXPECT_FALSE(w.ctl().jointsReleased);
  ASSERT_NE(copy->getComponent<Destroyer>(), nullptr);
  EXPECT_FLOAT_EQ(copy->getComponent<Destroyer>()->destroyAfterSeconds, 1.0f);

  w.frames(1);
  // Broken apart: loose wheels, a solid roof and chassis, parts with bodies of their own.
  EXPECT_EQ(copy->getComponent<BoxCollider2D>(), nullptr);
  EXPECT_EQ(copy->getComponent<PolygonCollider2D>(), nullptr);
  EXPECT_EQ(copy->child(4)->getComponent<WheelJoint2D>(), nullptr);
  EXPECT_EQ(copy->child(5)->getComponent<WheelJoint2D>(), nullptr);
  EXPECT_FALSE(copy->child(0)->getComponent<BoxCollider2D>()->isTrigger());
  EXPECT_FALSE(copy->child(3)->getComponent<BoxCollider2D>()->isTrigger());
  EXPECT_NE(copy->child(1)->getComponent<Rigidbody2D>(), nullptr);
  EXPECT_NE(copy->child(3)->getComponent<Rigidbody2D>(), nullptr);
  EXPECT_FLOAT_EQ(copy->getComponent<Rigidbody2D>()->angularDrag(), 0.0f);
  EXPECT_GT(copy->transform().position().y, car->transform().position().y) << "flies off";

  w.frames(45);  // 0.92 s in all
  EXPECT_EQ(w.engine.findAllWithTag("CrashCar").size(), 1u);
  w.frames(5);
  EXPECT_TRUE(w.engine.findAllWithTag("CrashCar").empty());
  EXPECT_FALSE(car->activeSelf());
}

TEST(CarCrash, RespawnsAtTheLastCheckpointPassedEvenFarBeyondIt) {
  CarWorld w("carPickups");
  IngameManager& igm = w.igm();
  while (w.car()->transform().position().x < 26) w.frames(1);
  const Vec3 flag = w.engine.find("Checkpoint")->transform().position();
  EXPECT_EQ(igm.lastCheckpoint.x, flag.x);
  EXPECT_EQ(igm.lastCheckpoint.y, flag.y);

  igm.crash();
  EXPECT_TRUE(igm.isCrashed);
  EXPECT_EQ(w.engine.findAllWithTag("CrashCar").size(), 1u);
  w.frames(10);
  igm.resetToLastCheckpoint();
  GameObject* car = w.car();
  ASSERT_NE(car, nullptr);
  EXPECT_FLOAT_EQ(car->transform().position().x, flag.x);
  Rigidbody2D& rb = w.body();
  EXPECT_EQ(rb.velocity().x, 0.0f);
  EXPECT_EQ(rb.angularVelocity(), 0.0f);
  EXPECT_FLOAT_EQ(rb.angularDrag(), static_cast<float>(w.ctl().originalAngularDrag));
  EXPECT_FLOAT_EQ(w.ctl().respawnAndLandingTimer, igm.crashingDelay);

  // It drives on from there.
  w.frames(100);
  EXPECT_GT(car->transform().position().x, flag.x + 5);
  EXPECT_LT(std::fabs(std::remainder(rb.rotation(), 360.0f)), 20.0f);
}

}  // namespace

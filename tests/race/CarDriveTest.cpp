// The tuned car on real tracks: pace on hills, a jump over a 1-unit block, a
// somersault off the ramp. These pin the feel written down in docs/car.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CarTestSupport.h"

using namespace wompel;
using test::CarWorld;

namespace {

Rigidbody2D& body(CarWorld& w) { return *w.car()->getComponent<Rigidbody2D>(); }

TEST(CarDrive, KeepsALivelyPaceOverHillsAndStaysUpright) {
  CarWorld w("carHills");
  float maxTilt = 0;
  float startX = w.car()->transform().position().x;
  for (int i = 0; i < 500; ++i) {
    w.frames(1);
    maxTilt = std::max(maxTilt, std::fabs(std::remainder(body(w).rotation(), 360.0f)));
  }
  float dist = w.car()->transform().position().x - startX;
  std::printf("hills: %.1f m in 10 s, max tilt %.1f\n", dist, maxTilt);
  EXPECT_GT(dist, 50.0f);
  EXPECT_LT(dist, 120.0f);
  EXPECT_LT(maxTilt, 70.0f);
}

TEST(CarDrive, JumpClearsAOneUnitBlock) {
  CarWorld w("carObstacle");
  w.ctl().jumpForce = 14;
  float lowestOverBlock = 10;
  bool jumped = false;
  for (int i = 0; i < 400; ++i) {
    float x = w.car()->transform().position().x;
    if (!jumped && x > 12 - 3.2f) {
      w.ctl().jump();
      jumped = true;
    }
    w.frames(1);
    for (const char* wheel : {"FrontWheel", "BackWheel"}) {
      Vec3 p = w.car()->findChild(wheel)->transform().position();
      if (std::fabs(p.x - 12) < 0.65f) lowestOverBlock = std::min(lowestOverBlock, p.y - 0.35f);
    }
  }
  std::printf("block: lowest wheel bottom over it %.2f, end x %.1f\n", lowestOverBlock, w.car()->transform().position().x);
  EXPECT_GT(lowestOverBlock, 1.05f);
  EXPECT_GT(w.car()->transform().position().x, 20.0f);
}

// A jump pressed at any moment while the ramp-top zone holds the car turns a
// somersault and lands on the wheels, at 50 and at 100 frames per second.
struct RampCase {
  float frameTime;
  int delayFrames;  // after the ramp-top zone first holds the car
};

class CarRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(CarRamp, TurnsASomersaultAndLandsOnItsWheels) {
  const RampCase c = GetParam();
  CarWorld w("carRamp");
  Rigidbody2D& rb = body(w);
  int armedAt = -1;
  bool jumped = false;
  float maxRot = 0;
  for (int i = 0; i < 1000 && w.car(); ++i) {
    if (armedAt < 0 && w.ctl().isOnRampTop) armedAt = i;
    if (!jumped && armedAt >= 0 && i >= armedAt + c.delayFrames) {
      ASSERT_TRUE(w.ctl().isOnRampTop) << "still on the ramp top";
      ASSERT_GT(rb.rotation(), 15.0f);
      w.ctl().jump();
      jumped = true;
    }
    w.engine.runFrame(c.frameTime);
    maxRot = std::max(maxRot, rb.rotation());
  }
  ASSERT_TRUE(jumped);
  ASSERT_NE(w.car(), nullptr);
  const float endRot = std::remainder(rb.rotation(), 360.0f);
  EXPECT_EQ(w.igm().saltoCounter, 1);
  EXPECT_GT(maxRot, 300.0f);
  EXPECT_LT(std::fabs(endRot), 20.0f) << "lands on its wheels";
  EXPECT_GT(w.car()->transform().position().x, 40.0f) << "and drives on";
}

INSTANTIATE_TEST_SUITE_P(JumpMoments, CarRamp,
                         ::testing::Values(RampCase{0.02f, 0}, RampCase{0.02f, 4}, RampCase{0.02f, 8},
                                           RampCase{0.01f, 0}, RampCase{0.01f, 8}, RampCase{0.01f, 16}));

}  // namespace

// The tuned car on real tracks: pace on hills, a jump over a 1-unit block, a
// somersault off the ramp. These pin the feel written down in docs/vehicle.md.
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

TEST(CarDrive, TurnsASomersaultOffTheRamp) {
  CarWorld w("carRamp");
  w.ctl().jumpForce = 14;
  float maxRot = 0, minRot = 0;
  bool done = false;
  int frameAt = 0;
  for (int i = 0; i < 500; ++i) {
    float x = w.car()->transform().position().x;
    // The ramp-top zone's job, done by hand here: armed on the upper end of the ramp.
    w.ctl().isOnRampTop = x > 15.0f && x < 16.6f;
    if (!done && w.ctl().isOnRampTop && body(w).rotation() > 15) {
      w.ctl().jump();
      done = w.igm().saltoCounter > 0;
      frameAt = i;
    }
    w.frames(1);
    maxRot = std::max(maxRot, body(w).rotation());
    minRot = std::min(minRot, body(w).rotation());
  }
  float endRot = std::remainder(body(w).rotation(), 360.0f);
  std::printf("ramp: salto %d at frame %d, max rotation %.0f, min %.0f, end %.0f, end x %.1f\n",
              w.igm().saltoCounter, frameAt, maxRot, minRot, endRot, w.car()->transform().position().x);
  EXPECT_EQ(w.igm().saltoCounter, 1);
  EXPECT_GT(maxRot, 300.0f);
  EXPECT_LT(std::fabs(endRot), 30.0f) << "lands on its wheels";
}

}  // namespace

// Speed and gravity zones on the flat test track, driven by the real car.
#include "TrackTestSupport.h"
#include "track/RampAccelerator.h"
#include "track/accelerationStripe.h"
#include "track/gravityModifier.h"

namespace wompel::test {
namespace {

// Places stripes, ramps and gravity zones in the car's path and checks what they do to it while it
// drives. Stripes and the ramp top record which wheels are inside, and their effect is read as a
// multiple of originalMotorSpeed, which already includes the equipment. A gravity zone stores the
// scale it finds on entry and puts it back when the car leaves. The tests wait for a flag or
// stored value to change instead of counting frames, since the time of arrival depends on the
// physics.
TEST(SpeedStripe, FrontWheelBoostsBackWheelLeavingEndsItAndSoundsFollowTheRule) {
  TrackWorld w;
  w.frames(20);
  const float base = w.ctl().originalMotorSpeed;
  // With a base of 0, doubled and normal speed would be equal and the comparisons below would
  // prove nothing.
  ASSERT_NE(base, 0);
  // A stripe as long as the wheelbase plus a bit: for a while only the front wheel is in.
  GameObject* stripe = w.place("stripe_speed", {8, 0});
  auto* s = stripe->getComponent<accelerationStripe>();
  ASSERT_TRUE(w.until([&] { return s->frontWheelIn; }));
  EXPECT_FALSE(s->backWheelIn);
  EXPECT_FLOAT_EQ(w.motorSpeed(0), 2 * base);
  EXPECT_FLOAT_EQ(w.motorSpeed(1), 2 * base);
  EXPECT_GE(w.starts("beschleunigung"), 1);
  ASSERT_TRUE(w.until([&] { return s->backWheelIn; }));
  // The wheels leave one after the other. The boost must outlast the front wheel's exit and end
  // when the second flag clears as well.
  ASSERT_TRUE(w.until([&] { return !s->frontWheelIn; }));
  EXPECT_FLOAT_EQ(w.motorSpeed(0), 2 * base) << "the back wheel is still in";
  ASSERT_TRUE(w.until([&] { return !s->backWheelIn; }));
  EXPECT_FLOAT_EQ(w.motorSpeed(0), base);
  EXPECT_EQ(w.starts("verlangsamung"), 0);
}

TEST(SlowStripe, ExitWithTheFrontWheelStillInsideEndsTheCrawl) {
  TrackWorld w;
  w.frames(20);
  const float base = w.ctl().originalMotorSpeed;
  GameObject* stripe = w.place("stripe_slow", {8, 0});
  // Twice the length makes room for both wheels at the same time.
  stripe->transform().setLocalScale({2, 1, 1});
  auto* s = stripe->getComponent<accelerationStripe>();
  ASSERT_TRUE(w.until([&] { return s->frontWheelIn; }));
  EXPECT_FLOAT_EQ(w.motorSpeed(0), 0.2f * base);
  EXPECT_EQ(w.starts("verlangsamung"), 1);
  // With both wheels in, the back wheel's collider reports leaving (a car
  // pushed back out of the stripe) while the front wheel stays.
  Collider2D* back = w.car()->child(5)->getComponent<Collider2D>();
  // The limit is above the default of 1500 because the car now crawls at a fifth of its motor
  // speed.
  ASSERT_TRUE(w.until([&] { return s->backWheelIn; }, 2000));
  s->onTriggerExit2D(*back);
  EXPECT_TRUE(s->frontWheelIn);
  EXPECT_FLOAT_EQ(w.motorSpeed(0), base) << "un-boosted although the front wheel is inside";
}

TEST(SlowStripe, WheelBonusRaisesTheCrawl) {
  // Each wheel level adds 0.4 to the crawl factor: 0.2, 0.6, 1.0. With wheels 2 the stripe no
  // longer slows the car at all.
  const struct {
    int wheels;
    float factor;  // of the start-up motor speed
  } cases[] = {{0, 0.2f}, {1, 0.6f}, {2, 1.0f}};
  for (const auto& c : cases) {
    TrackWorld w([&](MemorySettingsStore& s) { s.setInt("ValdoreckWompelCarCurrentWheels", c.wheels); });
    w.frames(20);
    const float base = w.ctl().originalMotorSpeed;
    auto* s = w.place("stripe_slow", {6, 0})->getComponent<accelerationStripe>();
    ASSERT_TRUE(w.until([&] { return s->frontWheelIn; })) << c.wheels;
    // The tolerance is a thousandth of the base speed; fabs keeps it positive when the motor speed
    // is negative.
    EXPECT_NEAR(w.motorSpeed(0), c.factor * base, 1e-3f * std::fabs(base)) << "wheels " << c.wheels;
  }
}

TEST(SlowStripe, NoCrawlSoundWhileACrashCopyFlies) {
  TrackWorld w;
  w.frames(20);
  w.place("stripe_slow", {10, 0});
  GameObject* copy = w.engine.createObject("WompelCar (Clone)");
  // An otherwise empty object with this tag is enough to pass for a flying crash copy. The
  // slowdown must still apply; the sound alone is held back.
  copy->setTag(WompelCarMovement::kCrashTag);
  const float base = w.ctl().originalMotorSpeed;
  ASSERT_TRUE(w.until([&] { return w.motorSpeed(0) != base; }));
  EXPECT_FLOAT_EQ(w.motorSpeed(0), 0.2f * base);
  EXPECT_EQ(w.starts("verlangsamung"), 0);
}

TEST(ZoneExit, MissingCarIsLoggedNotThrown) {
  TrackWorld w;
  w.frames(2);
  GameObject* stripe = w.place("stripe_speed", {50, 0});
  GameObject* top = w.place("ramp", {80, 0})->findChild("RampTop");
  w.frames(1);
  Collider2D* back = w.car()->child(5)->getComponent<Collider2D>();
  w.car()->setActive(false);
  auto* s = stripe->getComponent<accelerationStripe>();
  auto* r = top->getComponent<RampAccelerator>();
  // The car is already inactive and the stored references are now dropped as well, so the exit
  // handlers have no car to work on. Each of them must log one message, which makes two.
  s->scm.reset();
  r->scm.reset();
  s->onTriggerExit2D(*back);
  r->onTriggerExit2D(*back);
  EXPECT_EQ(w.log->count("mal wieder ein nre: "), 2);
}

TEST(Ramp, SurfaceAndTopBoostAndTheTopNeedsBothWheels) {
  TrackWorld w;
  w.frames(20);
  const float base = w.ctl().originalMotorSpeed;
  GameObject* ramp = w.place("ramp", {12, 0});
  auto* top = ramp->findChild("RampTop")->getComponent<RampAccelerator>();
  ASSERT_TRUE(w.until([&] { return w.ctl().isOnRamp; }));
  w.frames(1);
  EXPECT_FLOAT_EQ(w.motorSpeed(0), 1.4f * base);
  bool sawOneWheel = false, sawTop = false;
  for (int i = 0; i < 300 && !sawTop; ++i) {
    w.frames(1);
    // Unequal flags mean that exactly one wheel is on the top, so the run is known to have passed
    // through that state.
    if (top->frontWheelIn != top->backWheelIn) {
      sawOneWheel = true;
      EXPECT_FALSE(w.ctl().isOnRampTop && !top->backWheelIn && !top->frontWheelIn);
    }
    // The loop ends early only in a step where both wheels are on the top and the controller
    // reports it too.
    if (top->frontWheelIn && top->backWheelIn) sawTop = w.ctl().isOnRampTop;
  }
  EXPECT_TRUE(sawOneWheel);
  ASSERT_TRUE(sawTop);
  // Off the ramp: both flags clear, un-boosted.
  ASSERT_TRUE(w.until([&] { return !top->frontWheelIn && !top->backWheelIn && !w.ctl().isOnRamp; }));
  w.frames(1);
  EXPECT_FALSE(w.ctl().isOnRampTop);
  EXPECT_FLOAT_EQ(w.motorSpeed(0), base);
}

TEST(GravityZone, ValuesAndRestore) {
  // The first flag marks an upgraded car. Without it the current scale is multiplied by 1.2, so
  // 0.5 becomes 0.6. With it the result is a fixed 1.5 or 2.0, picked by the second flag, and a
  // current scale of 0.3 or 7 has no influence.
  EXPECT_FLOAT_EQ(gravityModifier::scaleInside(false, false, 1), 1.2f);
  EXPECT_FLOAT_EQ(gravityModifier::scaleInside(false, true, 0.5f), 0.6f);
  EXPECT_FLOAT_EQ(gravityModifier::scaleInside(true, false, 0.3f), 1.5f);
  EXPECT_FLOAT_EQ(gravityModifier::scaleInside(true, true, 7), 2.0f);

  // Factors of the bare car's gravity scale (the prefab's), or absolute values for an upgraded car.
  const float bare = TrackWorld().body().gravityScale();
  const struct {
    int spoiler;  // 1 upgrades the car and lowers its gravity by 0.98
    bool small;
    float inside, after;
  } cases[] = {{0, false, 1.2f * bare, bare}, {1, false, 1.5f, 0.98f * bare}, {1, true, 2.0f, 0.98f * bare}};
  for (const auto& c : cases) {
    TrackWorld w([&](MemorySettingsStore& s) { s.setInt("ValdoreckWompelCarCurrentSpoiler", c.spoiler); });
    GameObject* zone = w.place("gravity_zone", {8, 1.5f});
    auto* g = zone->getComponent<gravityModifier>();
    g->smallIncrease = c.small;
    // The stored scale is 0 until the car enters, so a value other than 0 marks the entry.
    ASSERT_TRUE(w.until([&] { return g->originalGravityScale != 0; }));
    w.frames(1);
    EXPECT_FLOAT_EQ(w.body().gravityScale(), c.inside) << c.spoiler << c.small;
    EXPECT_FLOAT_EQ(g->originalGravityScale, c.after);
    // The zone's centre is at 8, so at 12 the car should have left it and the scale from before
    // the entry must be back.
    ASSERT_TRUE(w.until([&] { return w.car()->transform().position().x > 12; }));
    w.frames(5);
    EXPECT_FLOAT_EQ(w.body().gravityScale(), c.after);
  }
}

TEST(GravityZone, SecondZoneCapturesTheChangedScale) {
  TrackWorld w;
  auto* first = w.place("gravity_zone", {8, 1.5f})->getComponent<gravityModifier>();
  auto* second = w.place("gravity_zone", {10, 1.5f})->getComponent<gravityModifier>();
  ASSERT_TRUE(w.until([&] { return second->originalGravityScale != 0; }));
  const float bare = TrackWorld().body().gravityScale();
  EXPECT_FLOAT_EQ(first->originalGravityScale, bare);
  // The car reaches the second zone while the first is still in effect, so the scale stored there
  // is the raised one and not the prefab's.
  EXPECT_FLOAT_EQ(second->originalGravityScale, 1.2f * bare);
}

}  // namespace
}  // namespace wompel::test

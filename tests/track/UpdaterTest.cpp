// The car dressed by its stored equipment: shown variants and physical effects.
#include "TrackTestSupport.h"
#include "platform/physics/Collider2D.h"
#include "vehicle/WompelCarUpdater.h"

namespace wompel::test {
namespace {

// Index of the one active child of a holder, -1 for none, -2 for several.
int shown(GameObject* holder) {
  int found = -1;
  for (int i = 0; i < holder->childCount(); ++i) {
    // After a second hit found is -2, no longer -1, so further active children keep it at -2. With
    // children 1 and 3 active it goes from -1 to 1 to -2. activeSelf reads the child's own flag,
    // whatever the state of the holder.
    if (holder->child(i)->activeSelf()) found = found == -1 ? i : -2;
  }
  return found;
}

// Reference values of the car without equipment. The table below holds factors of them, so
// retuning the prefab does not break its rows.
struct Bare {
  float gravity, motor, torque, radius0, radius1;
};

// The world ends with this function, so the numbers are copied out and no pointer into it
// survives.
Bare bareCar() {
  TrackWorld w;
  GameObject* car = w.car();
  auto* joint = car->child(4)->getComponent<WheelJoint2D>();
  auto radii = car->child(4)->getComponents<CircleCollider2D>();
  // The bare car's effects are none, so its values are the prefab's.
  return {w.body().gravityScale(), joint->motor().motorSpeed, joint->motor().maxMotorTorque, radii[0]->radius(),
          radii[1]->radius()};
}

TEST(WompelCarUpdater, EquipmentTable) {
  const Bare bare = bareCar();
  // The last three columns are factors of the bare values, and effects on the same value multiply:
  // exhaust 3 with wheels 2 gives 1.06 * 0.9 = 0.954 of the motor speed.
  const struct {
    int spoiler, exhaust, skin, wheels;
    bool upgrade;
    float gravity, motor, radius;
  } cases[] = {
      {0, 0, 0, 0, false, 1, 1, 1},
      {0, 0, 3, 0, false, 1, 1, 1},             // paint is look only
      {0, 0, 0, 1, false, 1, 1.1f, 1.1f},       // racing wheels do not count
      {0, 0, 0, 2, true, 1, 0.9f, 1.2f},
      {1, 0, 0, 0, true, 0.98f, 1, 1},
      {2, 0, 0, 0, true, 0.94f, 1, 1},
      {3, 0, 1, 0, true, 0.94f, 1, 1},          // same effect as 2, other look
      {0, 1, 0, 0, true, 1, 1.02f, 1},
      {0, 2, 0, 0, true, 1, 1.04f, 1},
      {0, 3, 0, 2, true, 1, 1.06f * 0.9f, 1.2f},
  };
  for (const auto& c : cases) {
    // The indices must be stored before the scene loads, so each row needs a new world and writes
    // them through the constructor's callback.
    TrackWorld w([&](MemorySettingsStore& s) {
      s.setInt("ValdoreckWompelCarCurrentSpoiler", c.spoiler);
      s.setInt("ValdoreckWompelCarCurrentExhaust", c.exhaust);
      s.setInt("ValdoreckWompelCarCurrentSkin", c.skin);
      s.setInt("ValdoreckWompelCarCurrentWheels", c.wheels);
    });
    w.frames(1);
    const std::string label = std::to_string(c.spoiler) + std::to_string(c.exhaust) + std::to_string(c.skin) +
                              std::to_string(c.wheels);
    GameObject* car = w.car();
    auto* updater = car->getComponent<WompelCarUpdater>();
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->getHasUpgrade(), c.upgrade) << label;
    EXPECT_EQ(shown(car->child(1)), c.spoiler) << label;
    EXPECT_EQ(shown(car->child(2)), c.exhaust) << label;
    EXPECT_EQ(shown(car->child(3)), c.skin) << label;
    EXPECT_EQ(shown(car->child(4)), c.wheels) << label;
    EXPECT_EQ(shown(car->child(5)), c.wheels) << label;
    EXPECT_NEAR(w.body().gravityScale(), bare.gravity * c.gravity, 1e-5f) << label;
    for (int wheel : {4, 5}) {
      auto* joint = car->child(wheel)->getComponent<WheelJoint2D>();
      // Both joints carry the front joint's motor: speed and torque.
      EXPECT_NEAR(joint->motor().motorSpeed, bare.motor * c.motor, 1e-3f) << label << " wheel " << wheel;
      // No row changes the torque, so this is compared with the bare value and has no column in
      // the table.
      EXPECT_FLOAT_EQ(joint->motor().maxMotorTorque, bare.torque) << label;
      auto radii = car->child(wheel)->getComponents<CircleCollider2D>();
      ASSERT_EQ(radii.size(), 2u);
      EXPECT_NEAR(radii[0]->radius(), bare.radius0 * c.radius, 1e-5f) << label;
      EXPECT_NEAR(radii[1]->radius(), bare.radius1 * c.radius, 1e-5f) << label;
    }
    // The controller starts from the upgraded motor speed.
    EXPECT_NEAR(w.ctl().originalMotorSpeed, bare.motor * c.motor, 1e-3f) << label;
  }
}

// Spoiler 2 and wheels 2 are used because they change values the copy carries. Applied a second
// time they would give 0.94 * 0.94 = 0.8836 of the bare gravity and 1.2 * 1.2 = 1.44 of the bare
// radius.
TEST(WompelCarUpdater, CrashCopyKeepsTheEffectsWithoutApplyingThemAgain) {
  TrackWorld w([](MemorySettingsStore& s) {
    s.setInt("ValdoreckWompelCarCurrentSpoiler", 2);
    s.setInt("ValdoreckWompelCarCurrentWheels", 2);
  });
  w.frames(5);
  // Both values are read before the joints are released, while the driven car is still whole.
  const float gravity = w.body().gravityScale();
  const float radius = w.car()->child(4)->getComponent<CircleCollider2D>()->radius();
  w.ctl().releaseJoints(1);
  w.frames(1);
  GameObject* copy = w.engine.findWithTag(WompelCarMovement::kCrashTag);
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(copy->getComponent<Rigidbody2D>()->gravityScale(), gravity);
  EXPECT_FLOAT_EQ(copy->child(4)->getComponent<CircleCollider2D>()->radius(), radius);
  EXPECT_EQ(shown(copy->child(4)), 2);
}

// One index lies above the range and one below it. In both holders no variant child may be active,
// which shown reports as -1, and neither index may count as an upgrade.
TEST(WompelCarUpdater, DamagedStoredIndexShowsTheBarePartAndDoesNotCount) {
  TrackWorld w([](MemorySettingsStore& s) {
    s.setInt("ValdoreckWompelCarCurrentSkin", 9);
    s.setInt("ValdoreckWompelCarCurrentWheels", -4);
  });
  EXPECT_EQ(shown(w.car()->child(3)), -1);
  EXPECT_EQ(shown(w.car()->child(4)), -1);
  EXPECT_FALSE(w.car()->getComponent<WompelCarUpdater>()->getHasUpgrade());
}

}  // namespace
}  // namespace wompel::test

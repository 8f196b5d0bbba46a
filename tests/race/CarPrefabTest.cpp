// The car and ghost car trees as the other behaviours address them: children by
// position, names, tags, triggers, bodies and joints.
#include <gtest/gtest.h>

#include <string>

#include "CarTestSupport.h"
#include "platform/Resources.h"
#include "platform/physics/Collider2D.h"
#include "platform/present/Renderers.h"
#include "race/ghostText.h"
#include "track/TopBoxDestroy.h"
#include "vehicle/WompelCarUpdater.h"

using namespace wompel;
using test::CarWorld;

namespace {

// Children 1 to 5 with one variant child per equipment index.
void expectVariantHolders(GameObject& root, int children = 6) {
  // A failed ASSERT here leaves only this helper, not the calling test. It has to stop at once
  // because the lines below dereference children 1 to 5 without a null check. The default of 6 is
  // child 0 plus the five holders.
  ASSERT_EQ(root.childCount(), children);
  EXPECT_EQ(root.child(1)->childCount(), 4) << "spoilers 0..3";
  EXPECT_EQ(root.child(2)->childCount(), 4) << "exhausts 0..3";
  EXPECT_EQ(root.child(3)->childCount(), 4) << "paints 0..3";
  EXPECT_EQ(root.child(4)->childCount(), 3) << "front wheels 0..2";
  EXPECT_EQ(root.child(5)->childCount(), 3) << "back wheels 0..2";
  // The variant number is the child index, so exactly one child per holder may be active: index 0
  // here, as both trees are checked with no other equipment chosen.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(root.child(i)->child(0)->activeSelf()) << "index 0 shown";
    for (int k = 1; k < root.child(i)->childCount(); ++k) EXPECT_FALSE(root.child(i)->child(k)->activeSelf());
  }
}

// The scene must settle first: the controller's references and the landing check at the end depend
// on a car that has started up and come to rest on its wheels.
TEST(CarPrefab, TheTreeIsWhatTheRaceAndTheTrackAddress) {
  CarWorld w("carFlat");
  w.settle();
  GameObject& car = *w.car();
  EXPECT_EQ(car.tag(), "Player");
  EXPECT_NE(car.getComponent<Rigidbody2D>(), nullptr);
  ASSERT_NE(car.getComponent<BoxCollider2D>(), nullptr);
  ASSERT_NE(car.getComponent<PolygonCollider2D>(), nullptr);
  EXPECT_FALSE(car.getComponent<BoxCollider2D>()->isTrigger());
  EXPECT_FALSE(car.getComponent<PolygonCollider2D>()->isTrigger());
  EXPECT_NE(car.getComponent<WompelCarMovement>(), nullptr);
  EXPECT_NE(car.getComponent<WompelCarUpdater>(), nullptr);
  expectVariantHolders(car);

  GameObject& top = *car.child(0);
  EXPECT_EQ(asciiLower(top.name()), "topbox");
  ASSERT_NE(top.getComponent<BoxCollider2D>(), nullptr);
  EXPECT_TRUE(top.getComponent<BoxCollider2D>()->isTrigger());
  EXPECT_NE(top.getComponent<TopBoxDestroy>(), nullptr);
  // The crash copy in the car rules test gets bodies on children 1 and 3 once its joints are
  // released; in the intact car neither may have one.
  EXPECT_EQ(car.child(1)->getComponent<Rigidbody2D>(), nullptr);

  GameObject& chassis = *car.child(3);
  EXPECT_EQ(chassis.tag(), "WompelCarComponent");
  ASSERT_NE(chassis.getComponent<BoxCollider2D>(), nullptr);
  EXPECT_TRUE(chassis.getComponent<BoxCollider2D>()->isTrigger());
  EXPECT_EQ(chassis.getComponent<Rigidbody2D>(), nullptr);

  WompelCarMovement& ctl = w.ctl();
  // Children 4 and 5 map to wheels[0] and wheels[1] through i - 4. Swapping them in the prefab
  // would break the controller, which addresses the front wheel as index 0.
  for (int i : {4, 5}) {
    GameObject& wheel = *car.child(i);
    SCOPED_TRACE(wheel.name());
    EXPECT_NE(asciiLower(wheel.name()).find(i == 4 ? "frontwheel" : "backwheel"), std::string::npos);
    EXPECT_EQ(wheel.tag(), "wheel");
    EXPECT_EQ(wheel.getComponents<CircleCollider2D>().size(), 2u);
    auto* joint = wheel.getComponent<WheelJoint2D>();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->connectedBody(), car.getComponent<Rigidbody2D>());
    EXPECT_TRUE(joint->useMotor());
    EXPECT_TRUE(joint->isConnected());
    EXPECT_EQ(ctl.wheels[i - 4].get(), joint) << "front first, then back";
  }
  EXPECT_EQ(ctl.fw.get(), car.child(4)->getComponent<Rigidbody2D>());
  EXPECT_EQ(ctl.bw.get(), car.child(5)->getComponent<Rigidbody2D>());
  // Each wheel carries two circle colliders, so this pins down which one the controller holds: the
  // one getComponent returns.
  EXPECT_EQ(ctl.frontWheelCollider.get(), car.child(4)->getComponent<CircleCollider2D>());
  EXPECT_EQ(ctl.chassieCollider.get(), chassis.getComponent<BoxCollider2D>());
  EXPECT_TRUE(ctl.isLanding()) << "standing on the ground layer";
}

// The ghost is checked straight after instantiation, without running a frame, so the look tested
// is that of the prefab itself.
TEST(CarPrefab, TheGhostCarHasTheSameLook) {
  CarWorld w("carFlat");
  GameObject* ghost = w.engine.instantiatePrefab("ghostcar", {0, 5, 0});
  ASSERT_NE(ghost, nullptr);
  expectVariantHolders(*ghost, 7);  // child 6: the canvas of the name label

  // See-through, behind every part of the player's car, and nothing to collide with.
  GameObject* car = w.engine.instantiatePrefab("car", {0, 5, 0});
  ASSERT_NE(car, nullptr);
  // Starts high and falls to the lowest sorting order among the car's sprites, the part drawn
  // furthest back.
  int carBack = 1000;
  for (auto* r : car->getComponentsInChildren<SpriteRenderer>(true)) carBack = std::min(carBack, r->sortingOrder);
  const auto parts = ghost->getComponentsInChildren<SpriteRenderer>(true);
  ASSERT_FALSE(parts.empty());
  for (auto* r : parts) {
    // Strictly below: if the rearmost car part had order 3, each ghost part could have 2 at most.
    // An equal order would leave it open which of the two is drawn in front.
    EXPECT_LT(r->sortingOrder, carBack) << r->gameObject().name();
    EXPECT_LE(r->color.a, 0.5f) << r->gameObject().name();
  }
  // Asking for the base type covers box, polygon and circle colliders in one go.
  EXPECT_TRUE(ghost->getComponentsInChildren<Collider2D>(true).empty());
  GameObject* label = ghost->child(6)->child(0);
  EXPECT_EQ(label->tag(), "ghostName");
  EXPECT_NE(label->getComponent<ghostText>(), nullptr);
}

}  // namespace

// Animated props and scenery: barrels, penguins, scrolling strips, drifting
// layers and saved placements.
#include "TrackTestSupport.h"
#include <set>

#include "platform/present/Camera.h"
#include "platform/present/Renderers.h"
#include "track/ParallaxParent.h"
#include "track/ScrollingBackground.h"
#include "track/TransformSaver.h"
#include "track/barrelScript.h"
#include "track/penguinScript.h"

namespace wompel::test {
namespace {

// Checks the props and scenery that move by themselves, and the saving of placements. Pure
// functions are called with plain numbers, while scripts run in a TrackWorld for a fixed number of
// 0.02 s steps and are judged by position, sprite name or index. Where the car could hit a prop or
// pull the camera along, it is switched off first. The strips helper fixes the camera and builds a
// row of strips; its callers set their options and then run a frame before they use the layers.
TEST(Barrel, PushedLeftOnlyBelowMaxSpeed) {
  const float dt = 0.02f;
  // The push is -1.5 * 5 * 0.02 = -0.15 whichever way the barrel rolls. The limit compares the
  // magnitude and is strict: 13.9 and -13.9 are pushed, 14 and -20 are not.
  EXPECT_FLOAT_EQ(barrelScript::push(13.9f, 14, 1.5f, dt).x, -1.5f * 5 * dt);
  EXPECT_FLOAT_EQ(barrelScript::push(-13.9f, 14, 1.5f, dt).x, -1.5f * 5 * dt);
  EXPECT_FLOAT_EQ(barrelScript::push(14, 14, 1.5f, dt).x, 0);
  EXPECT_FLOAT_EQ(barrelScript::push(-20, 14, 1.5f, dt).x, 0);
  EXPECT_FLOAT_EQ(barrelScript::push(0, 14, 1.5f, dt).y, 0);
}

TEST(Barrel, RollingBarrelTurnsItsPictureAndKeepsItsBodyAngle) {
  TrackWorld w;
  w.car()->setActive(false);
  GameObject* barrel = w.place("obstacle_fass_rolling", {20, 0.4f}, "RollFass");
  auto* rb = barrel->getComponent<Rigidbody2D>();
  // This also frees the rotation, so finding it frozen again ten frames later shows that the
  // running barrel restores the freeze and turns the transform instead.
  rb->setConstraints(RigidbodyConstraints2D::None);
  rb->setVelocity({-3, 0});
  w.frames(10);
  EXPECT_LT(rb->velocity().x, 0);
  EXPECT_TRUE(rb->freezeRotation());
  // Moving left turns it counter-clockwise.
  EXPECT_GT(barrel->transform().eulerZ(), 5);
  // The upper bound tells a counter-clockwise turn from a slight clockwise one, should that be
  // read as an angle near 360.
  EXPECT_LT(barrel->transform().eulerZ(), 180);
}

TEST(Penguin, WalksLeftAtLeastAtFiveUnitsPerSecond) {
  // A set speed of 3 is raised to 5, while 8 is kept. The first pair is spelled out so that the
  // type of the list's elements can be deduced from it.
  for (auto [set, expected] : {std::pair{3.0f, 5.0f}, {8.0f, 8.0f}}) {
    TrackWorld w;
    w.car()->setActive(false);
    GameObject* p = w.place("obstacle_penguin", {30, 0}, "Penguin");
    auto* script = p->getComponent<penguinScript>();
    script->speed = set;
    w.frames(2);
    p->getComponent<Rigidbody2D>()->setConstraints(RigidbodyConstraints2D::None);
    // With the car switched off nothing releases the penguin, so the test lifts the freeze and
    // activates it by hand. The start position is read after that, and 50 steps of 0.02 s make the
    // distance walked equal to the speed.
    script->activated = true;
    const float x0 = p->transform().position().x;
    w.frames(50);  // one second
    EXPECT_NEAR(x0 - p->transform().position().x, expected, 0.05f) << set;
    // The minimum is written back into the field, not just applied to the movement.
    EXPECT_FLOAT_EQ(script->speed, expected);
  }
}

TEST(SpriteFlipbook, PigeonBeatsItsWingsPenguinWaddlesOnlyWhileWalking) {
  TrackWorld w;
  w.car()->setActive(false);
  auto* pigeon = w.place("obstacle_taube", {30, 2}, "Taube")->getComponent<SpriteRenderer>();
  GameObject* p = w.place("obstacle_penguin", {40, 0}, "Penguin");
  auto* penguin = p->getComponent<SpriteRenderer>();
  // Sets keep the distinct sprite names, so the test does not depend on the order or timing of the
  // pictures.
  std::set<std::string> wings, feet;
  for (int i = 0; i < 50; ++i) {
    w.frames(1);
    wings.insert(pigeon->sprite);
    feet.insert(penguin->sprite);
  }
  EXPECT_EQ(wings.size(), 2u);
  EXPECT_EQ(feet, (std::set<std::string>{"obstacle_penguin_0"})) << "standing still";
  p->getComponent<Rigidbody2D>()->setConstraints(RigidbodyConstraints2D::None);
  p->getComponent<penguinScript>()->activated = true;
  for (int i = 0; i < 50; ++i) {
    w.frames(1);
    feet.insert(penguin->sprite);
  }
  // The set was not cleared, so it still holds the standing picture; walking adds two more.
  EXPECT_EQ(feet.size(), 3u);
}

// A holder with `count` strips of width 10 at local x 0, 10, 20, ...
ScrollingBackground* strips(TrackWorld& w, int count, float cameraX) {
  Camera::main(w.engine)->gameObject().getComponent<Behaviour>()->setEnabled(false);
  w.car()->setActive(false);
  Camera::main(w.engine)->transform().setPosition({cameraX, 0, -10});
  GameObject* holder = w.engine.createObject("Strips");
  for (int i = 0; i < count; ++i) {
    GameObject* s = w.engine.createObject("Strip" + std::to_string(i), holder);
    // A y of 3 and a z of 1 leave a trace: recycling a strip sets both to 0, so a test can tell a
    // moved strip from an untouched one.
    s->transform().setLocalPosition({10.0f * static_cast<float>(i), 3, 1});
  }
  auto* sb = holder->addComponent<ScrollingBackground>();
  sb->backgroundSize = 10;
  sb->viewZone = 4;
  return sb;
}

TEST(ScrollingBackground, IndicesAfterScrollingEitherWay) {
  TrackWorld w;
  ScrollingBackground* sb = strips(w, 3, 10);
  w.frames(1);
  ASSERT_EQ(sb->layers.size(), 3u);
  EXPECT_EQ(sb->leftIndex, 0);
  EXPECT_EQ(sb->rightIndex, 2);
  // The rightmost strip, 2, goes one width to the left of strip 0: 0 - 10 = -10. It becomes the
  // left end, and strip 1 is now the right end.
  sb->ScrollLeft();
  EXPECT_EQ(sb->leftIndex, 2);
  EXPECT_EQ(sb->rightIndex, 1);
  EXPECT_EQ(sb->layers[2]->transform().localPosition(), (Vec3{-10, 0, 0})) << "y and z become 0";
  // The same strip goes back to the right of strip 1, at 10 + 10 = 20. The left index steps past
  // the last strip and wraps from 2 to 0.
  sb->ScrollRight();
  EXPECT_EQ(sb->leftIndex, 0);
  EXPECT_EQ(sb->rightIndex, 2);
  EXPECT_EQ(sb->layers[2]->transform().localPosition(), (Vec3{20, 0, 0}));

  sb->leftIndex = 0;
  sb->rightIndex = 2;
  // Starting from the original order, strip 0 moves behind strip 2, at 20 + 10 = 30, and the left
  // index goes on to 1.
  sb->ScrollRight();
  EXPECT_EQ(sb->leftIndex, 1);
  EXPECT_EQ(sb->rightIndex, 0);
  EXPECT_EQ(sb->layers[0]->transform().localPosition(), (Vec3{30, 0, 0}));
}

TEST(ScrollingBackground, FollowsTheCameraAndRecyclesBothWaysInOneStep) {
  TrackWorld w;
  // Two strips seen from between them with a wide view zone: both tests hold
  // in the same step, the right strip goes left and comes back right.
  ScrollingBackground* sb = strips(w, 2, 5);
  sb->scrolling = true;
  // Strip 1 first goes to 0 - 10 = -10 and then, as the new left end, back to 0 + 10 = 10. Indices
  // and x end where they began, so the zeroed y and z are the only sign of the trip.
  sb->viewZone = 6;
  w.frames(2);
  EXPECT_EQ(sb->leftIndex, 0);
  EXPECT_EQ(sb->rightIndex, 1);
  EXPECT_EQ(sb->layers[1]->transform().localPosition(), (Vec3{10, 0, 0})) << "moved (its y became 0)";
  EXPECT_EQ(sb->layers[0]->transform().localPosition(), (Vec3{0, 3, 1})) << "not moved";

  // A camera further right recycles the left strip only.
  Camera::main(w.engine)->transform().setPosition({20, 0, -10});
  sb->viewZone = 4;
  // Strip 0 lands at 10 + 10 = 20. Just one frame runs, since a further step could recycle again.
  w.frames(1);
  EXPECT_EQ(sb->leftIndex, 1);
  EXPECT_EQ(sb->rightIndex, 0);
  EXPECT_EQ(sb->layers[0]->transform().localPosition(), (Vec3{20, 0, 0}));

  TrackWorld p;
  ScrollingBackground* follow = strips(p, 1, 0);
  follow->parallax = true;
  follow->parallaxSpeed = 0.25f;
  p.frames(1);
  Camera::main(p.engine)->transform().setPosition({8, 0, -10});
  p.frames(1);
  // The camera moved by 8 since the frame before, and 8 * 0.25 = 2.
  EXPECT_FLOAT_EQ(follow->transform().position().x, 2);
  EXPECT_FLOAT_EQ(follow->lastCameraX, 8);
}

TEST(ParallaxParent, LayersDriftByTheirIndexAndResetKeepsLayerZero) {
  TrackWorld w;
  GameObject* holder = w.engine.createObject("Parallax");
  auto* pp = holder->addComponent<ParallaxParent>();
  for (int i = 0; i < 4; ++i) {
    GameObject* l = w.engine.createObject("Layer" + std::to_string(i), holder);
    l->transform().setPosition({0, static_cast<float>(i), 0});
    pp->levels.emplace_back(l);
  }
  EXPECT_FLOAT_EQ(pp->getParallaxStrength(2), 0.25f);
  w.frames(50);  // one second
  // From index 1 on, the drift in one second is 1.01 - 0.5 / i: 0.51, 0.76 and about 0.843. At
  // index 2 the subtracted part is the strength of 0.25 checked above. The layers move left, hence
  // the minus sign in the comparison.
  const float expected[] = {0, 0.51f, 0.76f, 1.01f - 0.5f / 3};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(-pp->levels[i]->transform().position().x, expected[i], 2e-3f) << i;
  pp->resetParentsTo(40);
  EXPECT_FLOAT_EQ(pp->levels[0]->transform().position().x, 0);
  // Each layer was given its own y, so this also shows that the reset changes x and leaves the
  // height alone.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(pp->levels[i]->transform().position(), (Vec3{40, static_cast<float>(i), 0}));
}

TEST(TransformSaver, SaveLoadAndCopy) {
  TrackWorld w;
  Transform& self = w.car()->transform();
  EXPECT_TRUE(TransformSaver::LoadTransform(self).empty()) << "nothing stored";
  GameObject* a = w.engine.createObject("A");
  a->transform().setPosition({1, 2, 3});
  a->transform().setEulerZ(30);
  a->transform().setLocalScale({2, 2, 1});
  TransformSaver::SaveTransform(self, {&a->transform()});
  const std::string text = w.settings.getString("transform");
  EXPECT_NE(text.find("\"Items\""), std::string::npos);
  // Only one item is stored, so the first occurrence of each key shows the order of the fields
  // within it.
  EXPECT_LT(text.find("\"pos\""), text.find("\"rot\""));
  EXPECT_LT(text.find("\"rot\""), text.find("\"scale\""));
  EXPECT_NE(text.find('\n'), std::string::npos) << "indented";
  auto loaded = TransformSaver::LoadTransform(self);
  ASSERT_EQ(loaded.size(), 1u);
  // Loading builds new objects with this name and does not touch the saved one.
  EXPECT_EQ(loaded[0]->gameObject().name(), "_");
  EXPECT_NEAR(loaded[0]->position().y, 2, 1e-5f);
  EXPECT_NEAR(loaded[0]->eulerZ(), 30, 1e-3f);
  EXPECT_EQ(loaded[0]->localScale(), (Vec3{2, 2, 1}));

  GameObject* b = w.engine.createObject("B");
  // The target list is longer than the source list and ends in a null, so the call must copy the
  // one complete pair and cope with the rest.
  TransformSaver::CopyTransform(self, std::vector<Transform*>{&a->transform()},
                                std::vector<Transform*>{&b->transform(), nullptr}, false);
  EXPECT_EQ(b->transform().position(), a->transform().position());
  GameObject* c = w.engine.createObject("C");
  // With true as the last argument the copy goes to a new instance, so the target given here stays
  // at the origin.
  TransformSaver::CopyTransform(self, &a->transform(), &c->transform(), true);
  EXPECT_EQ(c->transform().position(), (Vec3{})) << "a new instance takes the copy";
  TransformSaver::CopyTransform(self, nullptr, &c->transform(), false);

  // Unreadable text must give the same empty list as a missing entry, plus a log message.
  w.settings.setString("transform", "{broken");
  EXPECT_TRUE(TransformSaver::LoadTransform(self).empty());
  EXPECT_TRUE(w.log->contains("TransformSaver"));
}

}  // namespace
}  // namespace wompel::test

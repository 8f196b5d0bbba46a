// Copying object trees: every component and field, references into the copy redirected.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "support/CoreTestTypes.h"

using namespace wompel;
using test::Holder;
using test::SpecialHolder;

// Builds a small object tree whose components point at each other and at an object beside the
// tree, clones it with Engine::instantiate and checks where each pointer ends up. Pointers to
// something inside the cloned tree must lead to the matching part of the clone, while pointers
// leading out of it keep their target. The component types are registered before anything is
// built. The second test clones an inactive object and follows when awake runs on the clone.
TEST(Copy, TreeWithFieldsAndRedirectedReferences) {
  Engine e;
  test::registerCoreTestTypes(e.types());
  GameObject* outside = e.createObject("Outside");
  GameObject* car = e.createObject("Car");
  car->setTag("Player");
  car->setLayer(8);
  car->transform().setPosition({1, 2, 0});
  GameObject* wheel = e.createObject("FrontWheel", car);
  wheel->transform().setLocalPosition({0.5f, -0.5f, 0});
  GameObject* hidden = e.createObject("Hidden", car);
  hidden->setActive(false);

  auto* rootH = car->addComponent<SpecialHolder>();
  rootH->count = 4;
  rootH->text = "Kiste";
  rootH->extra = "mehr";
  rootH->target = wheel;          // inside: redirected
  rootH->list = {wheel, outside, car};
  auto* wheelH = wheel->addComponent<Holder>();
  wheelH->peer = rootH;           // inside component: redirected
  wheelH->target = outside;       // outside: kept
  // This reference sits in a struct inside a vector, so redirecting has to reach nested values as
  // well as plain fields.
  wheelH->entries = {{"a", 0.5f, Ref<GameObject>(hidden)}};
  wheelH->setEnabled(false);

  // The pose given here takes the place of the source's own position, so the clone is expected at
  // (5, 0, 0) and not at (1, 2, 0).
  GameObject* copy = e.instantiate(*car, Vec3{5, 0, 0}, Quat::fromZDegrees(90));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Car (Clone)");
  EXPECT_EQ(copy->tag(), "Player");
  EXPECT_EQ(copy->layer(), 8);
  EXPECT_EQ(copy->transform().position(), (Vec3{5, 0, 0}));
  ASSERT_EQ(copy->childCount(), 2);
  GameObject* wheel2 = copy->child(0);
  EXPECT_EQ(wheel2->name(), "FrontWheel");  // only the root is renamed
  EXPECT_FALSE(copy->child(1)->activeSelf());

  auto* rootC = copy->getComponent<SpecialHolder>();
  ASSERT_NE(rootC, nullptr);
  EXPECT_EQ(rootC->count, 4);
  EXPECT_EQ(rootC->text, "Kiste");
  EXPECT_EQ(rootC->extra, "mehr");  // inherited and own fields both copied
  EXPECT_EQ(rootC->countAtAwake, 4);  // awake saw the copied values
  EXPECT_EQ(rootC->target.get(), wheel2);
  EXPECT_EQ(rootC->list[0].get(), wheel2);
  EXPECT_EQ(rootC->list[1].get(), outside);
  EXPECT_EQ(rootC->list[2].get(), copy);
  auto* wheelC = wheel2->getComponent<Holder>();
  EXPECT_EQ(wheelC->peer.get(), rootC);
  EXPECT_EQ(wheelC->target.get(), outside);
  EXPECT_EQ(wheelC->entries[0].where.get(), copy->child(1));
  EXPECT_FALSE(wheelC->enabled());
  // The original is untouched.
  EXPECT_EQ(rootH->target.get(), wheel);
  EXPECT_EQ(wheelH->peer.get(), rootH);

  // Copies of copies, and under a parent with local placement.
  GameObject* again = e.instantiate(*wheel2, std::nullopt, std::nullopt, outside);
  EXPECT_EQ(again->parent(), outside);
  // With no pose given, the local one is carried over, so the clone sits at (0.5, -0.5, 0)
  // relative to its new parent.
  EXPECT_EQ(again->transform().localPosition(), wheel2->transform().localPosition());
  EXPECT_EQ(again->getComponent<Holder>()->peer.get(), rootC);  // outside the copied tree now
}

TEST(Copy, OfAnInactiveOriginalStaysAsleep) {
  Engine e;
  test::registerCoreTestTypes(e.types());
  GameObject* o = e.createObject("Template");
  o->setActive(false);
  o->addComponent<Holder>()->count = 2;
  GameObject* c = e.instantiate(*o);
  EXPECT_FALSE(c->activeSelf());
  // -1 means awake has not run yet. It runs on activation and then finds the copied count of 2.
  EXPECT_EQ(c->getComponent<Holder>()->countAtAwake, -1);
  c->setActive(true);
  EXPECT_EQ(c->getComponent<Holder>()->countAtAwake, 2);
}

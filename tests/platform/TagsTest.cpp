// Tags as interned ids, and the engine's lists of objects per tag behind findWithTag.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Tags.h"

using namespace wompel;

namespace {

TEST(Tags, NamesInternToOneIdEachAndBack) {
  TagId a = tags::intern("TagsTest.A");
  EXPECT_EQ(tags::intern("TagsTest.A"), a);
  EXPECT_NE(tags::intern("TagsTest.B"), a);
  EXPECT_EQ(tags::name(a), "TagsTest.A");
  EXPECT_EQ(tags::intern("Untagged"), tags::kUntagged);
  EXPECT_EQ(tags::find("TagsTest.A"), a);
  EXPECT_FALSE(tags::find("TagsTest.never interned").has_value());
  EXPECT_FALSE(tags::find("TagsTest.never interned").has_value());  // find adds nothing
  EXPECT_EQ(tags::name(TagId{0xffffffffu}), "Untagged");           // an id from nowhere
}

TEST(Tags, ObjectsCompareByIdAndByName) {
  Engine e;
  GameObject* o = e.createObject("o");
  EXPECT_TRUE(o->compareTag(tags::kUntagged));
  EXPECT_TRUE(o->compareTag("Untagged"));
  o->setTag("TagsTest.Car");
  EXPECT_TRUE(o->compareTag(tags::intern("TagsTest.Car")));
  EXPECT_TRUE(o->compareTag("TagsTest.Car"));
  EXPECT_FALSE(o->compareTag("TagsTest.car"));  // case counts
  EXPECT_EQ(o->tag(), "TagsTest.Car");
  // A copy carries the tag.
  EXPECT_TRUE(e.instantiate(*o)->compareTag("TagsTest.Car"));
}

TEST(Tags, FindWithTagFollowsTagChangesActivityAndRemoval) {
  Engine e;
  const TagId car = tags::intern("TagsTest.Player");
  GameObject* a = e.createObject("a");
  GameObject* b = e.createObject("b");
  GameObject* child = e.createObject("child", a);
  EXPECT_EQ(e.findWithTag(car), nullptr);
  EXPECT_EQ(e.findWithTag("TagsTest.no such tag"), nullptr);
  b->setTag(car);
  EXPECT_EQ(e.findWithTag(car), b);
  EXPECT_EQ(e.findWithTag("TagsTest.Player"), b);
  // Several: the first in tree order (a's child comes before b).
  child->setTag(car);
  EXPECT_EQ(e.findWithTag(car), child);
  EXPECT_EQ(e.findAllWithTag(car), (std::vector<GameObject*>{child, b}));
  // Inactive parents hide it; a new tag takes it out of the old list.
  a->setActive(false);
  EXPECT_EQ(e.findWithTag(car), b);
  b->setTag("TagsTest.Other");
  EXPECT_EQ(e.findWithTag(car), nullptr);
  EXPECT_TRUE(e.findAllWithTag(car).empty());
  EXPECT_EQ(e.findWithTag("TagsTest.Other"), b);
  // Removed at the end of the frame, and gone from the list with its memory.
  e.destroy(b);
  e.runFrame(0);
  EXPECT_EQ(e.findWithTag("TagsTest.Other"), nullptr);
  a->setActive(true);
  EXPECT_EQ(e.findWithTag(car), child);
  // Untagged objects are found by walking the scene.
  EXPECT_EQ(e.findWithTag(tags::kUntagged), a);
}

}  // namespace

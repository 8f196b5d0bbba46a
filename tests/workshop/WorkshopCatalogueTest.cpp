// The catalogue's lookups and the bought list's text rules, without a scene.
#include <gtest/gtest.h>

#include "workshop/WorkshopCatalogue.h"

namespace wompel::workshop {
namespace {

// Checks how an identifier becomes a category and an index, and how the bought list is kept as
// text. findItem takes an identifier only as it is written in the catalogue, while
// readIdentifierWords looks for words inside it and so also reads spellings the catalogue lacks.
// The bought list is one string of names joined without a separator: boughtListWith extends it,
// boughtListContains searches it, and readBoughtList splits it into known names and reports the
// rest.
TEST(WorkshopCatalogue, IdentifiersAreLookedUpExactly) {
  struct Case {
    const char* identifier;
    bool found;
    Category category;
    int32_t index;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"smallWheel", true, Category::Wheels, 0},   {"goldenWheel", true, Category::Wheels, 1},
           {"monsterWheel", true, Category::Wheels, 2}, {"greenSpoiler", true, Category::Spoiler, 1},
           {"greySpoiler", true, Category::Spoiler, 2}, {"goldenSpoiler", true, Category::Spoiler, 3},
           {"greenExhaust", true, Category::Exhaust, 1}, {"greyExhaust", true, Category::Exhaust, 2},
           {"goldenExhaust", true, Category::Exhaust, 3}, {"lightningSkin", true, Category::Skin, 1},
           {"flameSkin", true, Category::Skin, 2},      {"racingSkin", true, Category::Skin, 3},
           {"GoldenWheel", false, {}, 0},               {"goldenwheel", false, {}, 0},
           {"", false, {}, 0},                          {"goldenWheel ", false, {}, 0}}) {
    const Item* item = findItem(c.identifier);
    ASSERT_EQ(item != nullptr, c.found) << c.identifier;
    // The cases that expect no item end here, before the pointer is used.
    if (!item) continue;
    EXPECT_EQ(item->category, c.category) << c.identifier;
    EXPECT_EQ(item->index, c.index) << c.identifier;
  }
  // One entry for each row above that is found, so a new item needs both a row and a new count.
  EXPECT_EQ(catalogue().size(), 12u);
  EXPECT_STREQ(storedKey(Category::Skin), "ValdoreckWompelCarCurrentSkin");
}

// Both a category word and a variant word are needed: "blueSpoiler" lacks the second and
// "lightning" the first. The order of the tests decides, not the order in the text, so
// "goldenGreenSpoiler" gives 1 for green although golden comes first.
TEST(WorkshopCatalogue, IdentifierWordsPickCategoryFirstAndTheFirstVariantWord) {
  struct Case {
    const char* identifier;
    bool read;
    Category category;
    int32_t index;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"MONSTERWHEEL", true, Category::Wheels, 2},
           {"goldenSpoiler", true, Category::Spoiler, 3},
           {"greyExhaust", true, Category::Exhaust, 2},
           {"racingSkin", true, Category::Skin, 3},
           // "wheel" is tested before "skin"; "small" before "golden".
           {"smallGoldenWheelSkin", true, Category::Wheels, 0},
           // "green" is tested before "golden".
           {"goldenGreenSpoiler", true, Category::Spoiler, 1},
           {"blueSpoiler", false, {}, 0},
           {"lightning", false, {}, 0}}) {
    auto w = readIdentifierWords(c.identifier);
    ASSERT_EQ(w.has_value(), c.read) << c.identifier;
    if (!w) continue;
    EXPECT_EQ(w->category, c.category) << c.identifier;
    EXPECT_EQ(w->index, c.index) << c.identifier;
  }
}

TEST(WorkshopCatalogue, TheBoughtListJoinsNamesOnceAndFindsThemInAnyCase) {
  std::string list = boughtListWith("", "Racing Reifen");
  list = boughtListWith(list, "Wompel Heckspoiler");
  EXPECT_EQ(list, "Racing ReifenWompel Heckspoiler");
  // A name already in the list is not added again, even in another case.
  EXPECT_EQ(boughtListWith(list, "racing reifen"), list);
  EXPECT_TRUE(boughtListContains(list, "RACING REIFEN"));
  EXPECT_TRUE(boughtListContains(list, "racing reifen"));
  EXPECT_FALSE(boughtListContains(list, "Monster Wheels"));
  EXPECT_FALSE(boughtListContains("", "Rennstreifen"));
  // The eleven priced names never hide inside each other or across a boundary.
  std::string all;
  for (const Item& i : catalogue()) all += i.name;
  for (const Item& i : catalogue()) {
    if (i.name.empty()) continue;
    // The other names are joined in catalogue order, so a match could come from inside one name or
    // from the end of one and the start of the next.
    std::string others;
    for (const Item& j : catalogue()) {
      if (j.identifier != i.identifier) others += j.name;
    }
    EXPECT_FALSE(boughtListContains(others, i.name)) << i.name;
  }
}

TEST(WorkshopCatalogue, ADamagedBoughtListIsReadForItsKnownNames) {
  const std::vector<std::string> known{"Racing Reifen", "Monster Wheels", "Rennstreifen"};
  BoughtListReading clean = readBoughtList("Racing ReifenRennstreifen", known);
  EXPECT_TRUE(clean.clean());
  EXPECT_EQ(clean.names, (std::vector<std::string>{"Racing Reifen", "Rennstreifen"}));

  BoughtListReading d = readBoughtList("xxRacing Reifenracing reifen\xff" "Monster Wheels", known);
  EXPECT_FALSE(d.clean());
  // Two bytes for "xx" and one for \xff. The second "racing reifen" is not unknown but doubled,
  // reported in its known spelling and listed once.
  EXPECT_EQ(d.unknownBytes, 3u);
  EXPECT_EQ(d.doubled, std::vector<std::string>{"Racing Reifen"});
  EXPECT_EQ(d.names, (std::vector<std::string>{"Racing Reifen", "Monster Wheels"}));

  const std::string huge(100 * 1024, 'Q');
  BoughtListReading h = readBoughtList(huge + "Rennstreifen", known);
  // All 102400 filler bytes are counted, and the name behind them is still found.
  EXPECT_EQ(h.unknownBytes, huge.size());
  EXPECT_EQ(h.names, std::vector<std::string>{"Rennstreifen"});
}

}  // namespace
}  // namespace wompel::workshop

// The grid behind visibility culling: a query returns every item whose box
// meets the area (others from the same cells may come along), and nothing from
// cells far away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/present/SpatialGrid.h"

using namespace wompel;

namespace {

struct Item {
  std::string name;
  Rect box;
};

std::vector<std::string> namesIn(const SpatialGrid<Item>& grid, Rect area) {
  std::vector<Item*> found;
  grid.query(area, found);
  std::vector<std::string> names;
  for (Item* i : found) names.push_back(i->name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SpatialGrid, QueriesFindWhatOverlapsAndLeaveFarItemsOut) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  Item items[] = {
      {"small", {1, 1, 2, 2}},                 // inside one cell of 16
      {"across", {14, -2, 4, 4}},              // over four cells around (16, 0)
      {"below", {1, -90, 2, 2}},               // far below "small"
      {"left", {-40, 1, 3, 3}},                // negative coordinates
      {"ground", {-100, -5, 4000, 5}},         // very wide: in every answer
      {"broken", {kNaN, 0, 1, 1}},             // not a number: in every answer, never lost
  };
  SpatialGrid<Item> grid(16);
  for (Item& i : items) grid.place(&i, i.box);
  struct Case {
    const char* what;
    Rect area;
    std::vector<std::string> found, notFound;
  };
  const Case cases[] = {
      {"a view around the start", {-8, -4, 16, 9}, {"broken", "ground", "small"}, {"below", "left"}},
      {"a view over the cell corner", {15, -1, 2, 2}, {"across", "broken", "ground"}, {"below", "left"}},
      {"the next cell right", {17, 1, 1, 1}, {"across", "broken", "ground"}, {"small", "below", "left"}},
      {"far below", {0, -91, 4, 4}, {"below", "broken", "ground"}, {"small", "across", "left"}},
      {"left of the origin", {-39, 2, 1, 1}, {"broken", "ground", "left"}, {"small", "across", "below"}},
      {"empty space", {500, 500, 10, 10}, {"broken", "ground"}, {"small", "across", "below", "left"}},
      {"an area wider than the grid is made for", {-1e6f, -1e6f, 2e6f, 2e6f},
       {"across", "below", "broken", "ground", "left", "small"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got = namesIn(grid, c.area);
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "each item once";
    for (const std::string& n : c.found) EXPECT_NE(std::find(got.begin(), got.end(), n), got.end()) << n;
    for (const std::string& n : c.notFound) EXPECT_EQ(std::find(got.begin(), got.end(), n), got.end()) << n;
  }
  EXPECT_EQ(grid.size(), 6u);
}

TEST(SpatialGrid, MovedAndRemovedItemsLeaveTheirOldCells) {
  Item a{"a", {1, 1, 1, 1}}, b{"b", {2, 2, 1, 1}};
  SpatialGrid<Item> grid(16);
  grid.place(&a, a.box);
  grid.place(&b, b.box);
  grid.place(&a, {100, 1, 1, 1});  // moved two cells over... and more
  EXPECT_EQ(namesIn(grid, {0, 0, 8, 8}), (std::vector<std::string>{"b"}));
  EXPECT_EQ(namesIn(grid, {99, 0, 8, 8}), (std::vector<std::string>{"a"}));
  grid.place(&a, {-1e9f, 0, 2e9f, 1});  // grown to very wide, then back to small
  EXPECT_EQ(namesIn(grid, {500, 0, 1, 1}), (std::vector<std::string>{"a"}));
  grid.place(&a, {100, 1, 1, 1});
  EXPECT_TRUE(namesIn(grid, {500, 0, 1, 1}).empty());
  grid.remove(&b);
  grid.remove(&b);  // twice is harmless
  EXPECT_TRUE(namesIn(grid, {0, 0, 8, 8}).empty());
  EXPECT_FALSE(grid.contains(&b));
  EXPECT_EQ(grid.size(), 1u);
}

}  // namespace

// Shape clean-up before Box2D: convex parts of at most 8 corners, chains without repeats.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/PhysicsGeometry.h"
#include "platform/physics/PhysicsTypes.h"

using namespace wompel;
using namespace wompel::geometry;

namespace {

// Polygon splitting is judged by what the result must keep: convex counter-clockwise parts, few
// enough corners, and the area of the input. This helper takes the cross product at each run of
// three neighbouring corners and refuses zero as well as negative values, so a leftover corner on
// a straight edge fails too. The remaining tests cover refused shapes, chain cleaning, and freeze
// flags and layers read by name.
bool convexCcw(const std::vector<Vec2>& p) {
  for (size_t i = 0, n = p.size(); i < n; ++i) {
    Vec2 a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0) return false;
  }
  return true;
}

std::vector<Vec2> circlePoints(int n, bool clockwise) {
  std::vector<Vec2> p;
  for (int i = 0; i < n; ++i) {
    float a = (clockwise ? -1.0f : 1.0f) * 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    p.push_back({std::cos(a), std::sin(a)});
  }
  return p;
}

TEST(PhysicsGeometry, PolygonsBecomeConvexPartsThatKeepTheArea) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    // An upper bound, so a split into fewer parts passes too.
    size_t maxParts;
  };
  const std::vector<Case> cases = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1},
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 2},
      {"12-gon", circlePoints(12, false), 3},
      {"clockwise 12-gon", circlePoints(12, true), 3},
      {"square with a corner on an edge and a repeat", {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, 1},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::string problem;
    auto parts = convexParts(k.points, &problem);
    ASSERT_FALSE(parts.empty()) << problem;
    EXPECT_LE(parts.size(), k.maxParts);
    float area = 0;
    for (auto& part : parts) {
      EXPECT_LE(part.size(), static_cast<size_t>(kMaxPolygonVertices));
      EXPECT_TRUE(convexCcw(part));
      // Summed with its sign, so a part wound the wrong way would lower the total instead of
      // hiding in it.
      area += signedArea(part);
    }
    // Clockwise input has a negative area: the clockwise square gives -1, while its parts must add
    // up to 1.
    EXPECT_NEAR(area, std::fabs(signedArea(k.points)), 1e-4f);
  }
}

TEST(PhysicsGeometry, DegenerateShapesAreRefused) {
  const std::vector<std::vector<Vec2>> bad = {
      {},
      {{0, 0}, {1, 1}},
      {{0, 0}, {1, 0}, {2, 0}},                          // a line
      {{0, 0}, {0.001f, 0}, {0, 0.001f}},                // merged into one point
      {{0, 0}, {NAN, 1}, {1, INFINITY}, {1, 0}},         // only two usable points
  };
  for (auto& pts : bad) {
    std::string problem;
    EXPECT_TRUE(convexParts(pts, &problem).empty());
    EXPECT_FALSE(problem.empty());
  }
}

TEST(PhysicsGeometry, ChainsLoseRepeatsAndBadPoints) {
  // The point at 1.001 is close enough to count as a repeat of 1, and the earlier of the two
  // stays.
  auto c = cleanChain({{0, 0}, {0, 0}, {1, 0}, {1.001f, 0}, {NAN, 0}, {2, 0}});
  EXPECT_EQ(c, (std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}}));
}

TEST(PhysicsGeometry, FreezeFlagsReadAndWriteByName) {
  EXPECT_EQ(parseConstraints("FreezePositionX | FreezeRotation"),
            RigidbodyConstraints2D::FreezePositionX | RigidbodyConstraints2D::FreezeRotation);
  EXPECT_EQ(parseConstraints("FreezeAll"), RigidbodyConstraints2D::FreezeAll);
  EXPECT_EQ(parseConstraints(Json::array({"FreezePositionY"})), RigidbodyConstraints2D::FreezePositionY);
  // A number is read as flag bits: 3 is 1 | 2, both position axes.
  EXPECT_EQ(parseConstraints(3), RigidbodyConstraints2D::FreezePosition);
  EXPECT_THROW(parseConstraints("FreezeX"), FieldError);
  // 9 is 8 + 1, and the known flags end at 7; one unknown bit refuses the whole value.
  EXPECT_THROW(parseConstraints(9), FieldError);
  EXPECT_THROW(parseConstraints(true), FieldError);
  // Three flags give eight combinations, and each one, with 0 for none, must survive being named
  // and parsed again.
  for (uint32_t v = 0; v <= 7; ++v) {
    auto c = static_cast<RigidbodyConstraints2D>(v);
    EXPECT_EQ(parseConstraints(constraintsName(c)), c);
  }
  // An unknown layer name adds no bit and doesn't throw, unlike an unknown freeze flag.
  EXPECT_EQ(layerMask({"Ground", "Water", "NoSuchLayer"}), Layers::mask(3) | Layers::mask(4));
}

}  // namespace

// Cameras: conversions between world, viewport and screen points, and the
// became-visible / became-invisible reports from renderer bounds.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "platform/TypeRegistry.h"
#include "platform/present/Camera.h"
#include "platform/present/Geometry.h"
#include "platform/present/Renderers.h"

namespace wompel {
namespace {

using test::PresentEngine;

// Orthographic size is half the view's height, so 5 shows 10 units from bottom to top. The main
// camera stands off the origin, so a conversion that left out the camera's position would fail.
// Mini's rect is given in shares of the window, and it has no tag.
constexpr const char* kCameras = R"({"format": 1, "name": "cams", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [2, 1, -10],
   "components": [{"type": "Camera", "orthographicSize": 5}]},
  {"name": "Mini", "position": [0, 0, -10],
   "components": [{"type": "Camera", "orthographicSize": 2, "rect": [0.75, 0.75, 0.25, 0.25], "depth": 1}]}]})";

// One place in three forms. Viewport runs from 0 to 1 across the camera's own rect; screen counts
// window pixels from the bottom left, y upwards. Their z is the distance in front of the camera:
// world z 0 less camera z -10 gives 10.
struct Point {
  const char* what;
  Vec3 world, viewport, screen;
};

TEST(RenderCamera, ConvertsBetweenWorldViewportAndScreen) {
  PresentEngine e(1280, 720);
  e.spawn(kCameras);
  Camera* main = Camera::main(*e);
  Camera* mini = e.obj("Mini").getComponent<Camera>();
  ASSERT_TRUE(main && mini);
  // 1280 x 720, size 5: the main view is 17.78 x 10 units around (2, 1).
  const float hw = 5.0f * 1280.0f / 720.0f;
  // The quarter row, worked: the view spans x -6.89 to 10.89 and y -4 to 6. x = 2 - 4.44 = -2.44
  // and y = -1.5 lie a quarter of the way along, and 0.25 of 1280 x 720 is (320, 180). The last
  // row lies outside the view and expects values that are not clamped to 0.
  const Point mainPoints[] = {
      {"centre", {2, 1, 0}, {0.5f, 0.5f, 10}, {640, 360, 10}},
      {"top right corner", {2 + hw, 6, 0}, {1, 1, 10}, {1280, 720, 10}},
      {"bottom left corner", {2 - hw, -4, 0}, {0, 0, 10}, {0, 0, 10}},
      {"quarter", {2 - hw / 2, -1.5f, 0}, {0.25f, 0.25f, 10}, {320, 180, 10}},
      {"left of the view", {2 - 2 * hw, 1, 0}, {-0.5f, 0.5f, 10}, {-640, 360, 10}},
  };
  for (const Point& p : mainPoints) {
    SCOPED_TRACE(p.what);
    Vec3 v = main->worldToViewportPoint(p.world), s = main->worldToScreenPoint(p.world);
    EXPECT_NEAR(v.x, p.viewport.x, 1e-4);
    EXPECT_NEAR(v.y, p.viewport.y, 1e-4);
    EXPECT_NEAR(v.z, p.viewport.z, 1e-4);
    EXPECT_NEAR(s.x, p.screen.x, 1e-2);
    EXPECT_NEAR(s.y, p.screen.y, 1e-2);
    // The computed point goes back in rather than the table's, so this checks that the two
    // directions undo one another.
    Vec3 back = main->screenToWorldPoint(s);
    EXPECT_NEAR(back.x, p.world.x, 1e-3);
    EXPECT_NEAR(back.y, p.world.y, 1e-3);
    Vec3 fromViewport = main->viewportToWorldPoint(v);
    EXPECT_NEAR(fromViewport.x, p.world.x, 1e-3);
  }
  // The small camera draws into the top right quarter: 320 x 180 pixels from (960, 540).
  const float mhw = 2.0f * 320.0f / 180.0f;
  // Screen points include the offset of the camera's rect in the window: the centre is 960 + 160 =
  // 1120 and 540 + 90 = 630.
  const Point miniPoints[] = {
      {"mini centre", {0, 0, 0}, {0.5f, 0.5f, 10}, {1120, 630, 10}},
      {"mini top right", {mhw, 2, 0}, {1, 1, 10}, {1280, 720, 10}},
      {"mini bottom left", {-mhw, -2, 0}, {0, 0, 10}, {960, 540, 10}},
  };
  for (const Point& p : miniPoints) {
    SCOPED_TRACE(p.what);
    Vec3 s = mini->worldToScreenPoint(p.world);
    EXPECT_NEAR(s.x, p.screen.x, 1e-2);
    EXPECT_NEAR(s.y, p.screen.y, 1e-2);
    EXPECT_NEAR(mini->screenToViewportPoint(s).x, p.viewport.x, 1e-4);
  }
  // The aspect comes from the rect in pixels, 320 / 180. It equals the window's here because the
  // rect takes the same share of both sides.
  EXPECT_NEAR(mini->aspect(), 16.0f / 9.0f, 1e-4);
}

TEST(RenderCamera, MainCameraIsTheEnabledOneTaggedMainCamera) {
  PresentEngine e;
  EXPECT_EQ(Camera::main(*e), nullptr);
  e.spawn(kCameras);
  Camera* main = Camera::main(*e);
  ASSERT_NE(main, nullptr);
  main->setEnabled(false);
  // Mini is still enabled, but without the tag it does not step in, so callers must expect null.
  EXPECT_EQ(Camera::main(*e), nullptr);
}

// Records the visibility reports of its object.
class VisibilityProbe : public Behaviour {
public:
  WOMPEL_COMPONENT(VisibilityProbe)
  std::vector<std::string> events;
  void onBecameVisible() override { events.push_back("visible"); }
  void onBecameInvisible() override { events.push_back("invisible"); }
};

TEST(RenderCamera, ReportsBecomingVisibleAndInvisibleAgainstAnyCamera) {
  PresentEngine e(1280, 720);
  // Registered before the spawn because the scene text names this type as a component.
  e->types().add<VisibilityProbe>();
  e.spawn(kCameras);
  e.spawn(R"({"format": 1, "name": "s", "objects": [
    {"name": "Box", "position": [40, 0],
     "components": [{"type": "ShapeRenderer", "shape": "Box", "size": [1, 1]}, {"type": "VisibilityProbe"}]}]})");
  auto* probe = e.obj("Box").getComponent<VisibilityProbe>();
  Transform& t = e.obj("Box").transform();
  e.frames(2);
  // An object that starts out of view gets no "invisible" report; reports tell of changes.
  EXPECT_TRUE(probe->events.empty());  // starts out of every view
  t.setPosition({11.5f, 1, 0});        // overlaps the right edge (10.89) of the main view
  e.frames(1);
  t.setPosition({0, 0, 0});  // inside both views: still one report
  e.frames(1);
  t.setPosition({2, 40, 0});
  e.frames(1);
  // Only the small camera sees (3, 1.6): it still counts as visible.
  t.setPosition({-30, 0, 0});
  // The main view ends at x = -6.89, so at x = -30 the box is seen by Mini alone, which moves
  // along with it.
  e.obj("Mini").transform().setPosition({-30, 0, -10});
  e.frames(1);
  // The whole list is compared, so an extra report for the second camera or for a further frame in
  // view would fail.
  EXPECT_EQ(probe->events, (std::vector<std::string>{"visible", "invisible", "visible"}));
  EXPECT_TRUE(e.obj("Box").getComponent<ShapeRenderer>()->isVisible());
}

TEST(RenderCamera, VisibilityFollowsMovedParentsAndChangedShapes) {
  PresentEngine e(1280, 720);
  e->types().add<VisibilityProbe>();
  e.spawn(kCameras);
  e.spawn(R"({"format": 1, "name": "s", "objects": [
    {"name": "Holder", "position": [40, 0], "children": [
      {"name": "Box", "components": [{"type": "ShapeRenderer", "shape": "Box", "size": [1, 1]},
                                     {"type": "VisibilityProbe"}]}]}]})");
  auto* probe = e.obj("Holder/Box").getComponent<VisibilityProbe>();
  e.frames(2);
  ASSERT_TRUE(probe->events.empty());
  // Only the parent moves.
  e.obj("Holder").transform().setPosition({3, 0, 0});
  // The box's own local position stays the same; its world position changes through the parent.
  e.frames(1);
  EXPECT_EQ(probe->events, (std::vector<std::string>{"visible"}));
  e.obj("Holder").transform().setPosition({40, 0, 0});
  e.frames(1);
  EXPECT_EQ(probe->events, (std::vector<std::string>{"visible", "invisible"}));
  // Nothing moves, but the shape grows into the view: seen within 16 frames.
  e.obj("Holder/Box").getComponent<ShapeRenderer>()->size = {100, 1};
  // At width 100 the box spans x -10 to 90 and reaches the main view. The wait allows for a size
  // change being noticed later than a move, which is expected after one frame.
  e.frames(16);
  EXPECT_EQ(probe->events, (std::vector<std::string>{"visible", "invisible", "visible"}));
  // Switched off while visible, and on again far away: no report from the old place.
  e.obj("Holder/Box").getComponent<ShapeRenderer>()->setEnabled(false);
  // Shrunk while switched off, so that it comes back spanning x 39.5 to 40.5, outside both views.
  e.obj("Holder/Box").getComponent<ShapeRenderer>()->size = {1, 1};
  e.frames(1);
  e.obj("Holder/Box").getComponent<ShapeRenderer>()->setEnabled(true);
  e.frames(2);
  // Switching off a visible renderer adds no "invisible" report, so code that pairs the two
  // reports cannot count on the second one.
  EXPECT_EQ(probe->events.size(), 3u);
  // The state is cleared all the same, although the last report was "visible".
  EXPECT_FALSE(e.obj("Holder/Box").getComponent<ShapeRenderer>()->isVisible());
}

TEST(RenderShape, TriangulatesConcavePolygonsWithoutLosingArea) {
  // Shoelace formula; the modulo closes the outline, and the absolute value makes the result the
  // same for either winding.
  auto area = [](const std::vector<Vec2>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) a += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
    return std::abs(a) / 2;
  };
  const std::vector<std::vector<Vec2>> shapes = {
      {{0, 0}, {4, 0}, {4, 4}, {0, 4}},                          // square
      {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}},                  // notch (concave)
      {{0, 4}, {2, 1}, {4, 4}, {4, 0}, {0, 0}},                  // same, clockwise
      {{-9, -3}, {-6, 0.5f}, {-3, -1}, {1, 1.2f}, {5, -0.5f}, {9, -3}},  // a hill line
  };
  for (const auto& s : shapes) {
    std::vector<uint32_t> tris = geom::triangulate(s);
    // A simple polygon of n corners splits into n - 2 triangles: the notch has 5 corners, so 3
    // triangles and 9 indices.
    ASSERT_EQ(tris.size(), (s.size() - 2) * 3);
    float sum = 0;
    for (size_t i = 0; i < tris.size(); i += 3) sum += area({s[tris[i]], s[tris[i + 1]], s[tris[i + 2]]});
    // Triangles that overlap or cover the notch make the sum too large. The notch's area is 16 - 6
    // = 10, while a plain fan from its first corner would add up to 8 + 2 + 4 = 14.
    EXPECT_NEAR(sum, area(s), 1e-3);
  }
  // Degenerate input ends instead of looping.
  EXPECT_TRUE(geom::triangulate({{0, 0}, {1, 1}}).empty());
  // Points on one line enclose no area, so the count is only bounded, by (4 - 2) * 3 = 6.
  EXPECT_LE(geom::triangulate({{0, 0}, {1, 0}, {2, 0}, {3, 0}}).size(), 6u);
}

TEST(RenderShape, RevealCutsAPathAtAShareOfItsLength) {
  std::vector<Vec2> path{{0, 0}, {3, 0}, {3, 4}};  // 3 + 4 = 7 long
  // A share of 0 gives no points at all, not a single starting point.
  EXPECT_TRUE(geom::partialPolyline(path, 0).empty());
  EXPECT_EQ(geom::partialPolyline(path, 1), path);
  auto half = geom::partialPolyline(path, 0.5f);  // 3.5: half a unit up the second leg
  // The start, the corner already passed at (3, 0), and the cut point.
  ASSERT_EQ(half.size(), 3u);
  EXPECT_NEAR(half.back().x, 3, 1e-5);
  EXPECT_NEAR(half.back().y, 0.5f, 1e-5);
}

TEST(RenderSprite, SizesComeFromTheManifestOrTheFileAndMissingOnesAreReportedOnce) {
  PresentEngine e;
  // Set up before the spawn so that a report made while loading is counted too.
  LogCapture log(e->log());
  e.spawn(R"({"format": 1, "name": "s", "objects": [
    {"name": "Wheel", "scale": [2, 2, 1], "components": [{"type": "SpriteRenderer", "sprite": "car_wheel_0"}]},
    {"name": "Ghost", "components": [{"type": "SpriteRenderer", "sprite": "no_such_sprite"}]},
    {"name": "Sneaky", "components": [{"type": "SpriteRenderer", "sprite": "../scenes/demo"}]}]})");
  auto* wheel = e.obj("Wheel").getComponent<SpriteRenderer>();
  const SpriteInfo* info = e.render().sprites().info("car_wheel_0");
  ASSERT_NE(info, nullptr);
  EXPECT_GT(info->size.x, 0);
  // The sprite's size is unscaled; bounds apply the object's scale of 2, here before a frame has
  // run.
  EXPECT_NEAR(wheel->bounds().width, info->size.x * 2, 1e-4);
  e.frames(3);
  EXPECT_EQ(e.obj("Ghost").getComponent<SpriteRenderer>()->bounds().width, 0);
  // Still one line after loading, three frames and a bounds query.
  EXPECT_EQ(log.count("no_such_sprite"), 1);
  // A name that climbs out with "../" gets null, so callers must check the pointer.
  EXPECT_EQ(e.render().sprites().info("../scenes/demo"), nullptr);
}

}  // namespace
}  // namespace wompel

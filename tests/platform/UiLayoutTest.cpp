// Canvas scaling and anchored rectangles on different screen shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "RenderTestSupport.h"
#include "platform/present/Ui.h"

namespace wompel {
namespace {

using test::PresentEngine;

constexpr const char* kLayout = R"({"format": 1, "name": "ui", "objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5}],
   "children": [
     {"name": "Corner", "components": [
        {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
         "anchoredPosition": [-20, -30], "sizeDelta": [200, 100]},
        {"type": "Image"}]},
     {"name": "Frame", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40]}],
      "children": [
        {"name": "Centre", "components": [
          {"type": "RectTransform", "anchoredPosition": [100, 50], "sizeDelta": [80, 40]}]}]}]}]})";

struct Screen {
  int w, h;
};

TEST(UiLayout, AnchorsHoldOnWideNarrowAndStandardScreens) {
  for (Screen s : {Screen{1920, 1080}, Screen{2048, 1536}, Screen{2340, 1080}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    PresentEngine e(s.w, s.h);
    e.spawn(kLayout);
    e.frames(1);
    // Matching width and height half each: the geometric mean of both ratios.
    const float k = std::sqrt((s.w / 1920.0f) * (s.h / 1080.0f));
    EXPECT_NEAR(e.obj("Canvas").getComponent<Canvas>()->scaleFactor(), k, 1e-4);
    Vec2 c[4];
    e.obj("Canvas/Corner").getComponent<RectTransform>()->worldCorners(c);
    EXPECT_NEAR(c[2].x, s.w - 20 * k, 0.01);  // top right, 20 x 30 units in from the corner
    EXPECT_NEAR(c[2].y, s.h - 30 * k, 0.01);
    EXPECT_NEAR(c[0].x, s.w - 220 * k, 0.01);
    EXPECT_NEAR(c[0].y, s.h - 130 * k, 0.01);
    // The stretched frame keeps a 20-unit margin on every side.
    e.obj("Canvas/Frame").getComponent<RectTransform>()->worldCorners(c);
    EXPECT_NEAR(c[0].x, 20 * k, 0.01);
    EXPECT_NEAR(c[2].y, s.h - 20 * k, 0.01);
    // A child centred in the frame: its world position is in screen pixels.
    Vec3 p = e.obj("Canvas/Frame/Centre").transform().position();
    EXPECT_NEAR(p.x, s.w / 2.0f + 100 * k, 0.01);
    EXPECT_NEAR(p.y, s.h / 2.0f + 50 * k, 0.01);
  }
}

TEST(UiLayout, ResizingKeepsAnchoredPositionsAndCodeMovesAreKept) {
  PresentEngine e(1920, 1080);
  e.spawn(kLayout);
  e.frames(1);
  auto* corner = e.obj("Canvas/Corner").getComponent<RectTransform>();
  e.render().setScreenSize(1024, 768);
  e.frames(1);
  EXPECT_EQ(corner->anchoredPosition(), (Vec2{-20, -30}));
  Vec2 c[4];
  corner->worldCorners(c);
  const float k = std::sqrt((1024 / 1920.0f) * (768 / 1080.0f));
  EXPECT_NEAR(c[2].x, 1024 - 20 * k, 0.01);

  // Game code moving the local position: the anchored position follows.
  Transform& t = e.obj("Canvas/Frame/Centre").transform();
  t.setLocalPosition({0, -83, 0});
  EXPECT_EQ(e.obj("Canvas/Frame/Centre").getComponent<RectTransform>()->anchoredPosition(), (Vec2{0, -83}));
  e.render().setScreenSize(1920, 1080);
  e.frames(1);
  EXPECT_NEAR(t.position().y, 540 - 83, 0.01);
}

TEST(UiLayout, ScreenPointsConvertIntoALocalRectanglePoint) {
  PresentEngine e(2340, 1080);
  e.spawn(kLayout);
  e.frames(1);
  auto* frame = e.obj("Canvas/Frame").getComponent<RectTransform>();
  const float k = std::sqrt(2340 / 1920.0f);
  Vec2 local;
  ASSERT_TRUE(RectTransform::screenPointToLocalPointInRectangle(*frame, {1170 + 300 * k, 540 - 10 * k}, local));
  EXPECT_NEAR(local.x, 300, 0.01);
  EXPECT_NEAR(local.y, -10, 0.01);
  // Putting a label there lands it on that screen point.
  Transform& label = e.obj("Canvas/Frame/Centre").transform();
  label.setLocalPosition({local.x, local.y, 0});
  EXPECT_NEAR(label.position().x, 1170 + 300 * k, 0.01);
}

}  // namespace
}  // namespace wompel

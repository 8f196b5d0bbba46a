// Dragging the zoomed-in map: bounds, ranges, panels, fingers and the mouse.
#include "map/MapTestSupport.h"

namespace wompel::test {
namespace {

// 1280 x 720 pixels are the 1024 x 576 reference: one pixel is 0.8 units.
constexpr float kUnitsPerPixel = 1024.0f / 1280;

// The map zoomed in on the brewery, where the scene opens for a new player.
struct Zoomed : MapWorld {
  Zoomed() {
    frames(1);
    EXPECT_TRUE(until([this] { return !loader().zoomIn; }, 300));
    start = movement().mapPosition();
  }
  Vec2 start;
  Vec2 moved() { return movement().mapPosition() - start; }

  // A mouse drag by `d` pixels in `steps` frames, then the release.
  void mouseDrag(Vec2 from, Vec2 d, int steps = 4) {
    pointer->mouse = from;
    pointer->mouseHeld = true;
    frames(1);
    for (int i = 1; i <= steps; ++i) {
      pointer->mouse = from + d * (float(i) / float(steps));
      frames(1);
    }
    pointer->mouseHeld = false;
    frames(1);
  }
  void touchMove(Vec2 at, Vec2 d) {
    pointer->touches = {Touch{1, at + d, d, TouchPhase::Moved}};
    frames(1);
    pointer->touches.clear();
  }
};

TEST(MapPanning, MouseDragsAsATableOfCases) {
  struct Case {
    const char* what;
    Vec2 drag;  // pixels
    Vec2 moved; // canvas units
  } cases[] = {
      {"left: follows the pointer", {-100, 0}, {-100 * kUnitsPerPixel, 0}},
      {"up: follows the pointer", {0, 100}, {0, 100 * kUnitsPerPixel}},
      {"right past the left edge of the view: refused whole", {250, 0}, {0, 0}},
      {"down until the top edge shows: refused whole", {0, -500}, {0, 0}},
      // Allowed by the view's bounds, but the map's position stops at its range.
      {"right within the view: clamped to the range", {70, 0}, {MapMovement::kMaxX, 0}},
  };
  for (const Case& c : cases) {
    Zoomed w;
    w.mouseDrag({300, 300}, c.drag, 1);  // one step: a step is allowed or refused as a whole
    Vec2 want = c.moved;
    if (c.moved.x == MapMovement::kMaxX) want.x = MapMovement::kMaxX - w.start.x;
    EXPECT_NEAR(w.moved().x, want.x, 0.05f) << c.what;
    EXPECT_NEAR(w.moved().y, want.y, 0.05f) << c.what;
  }
}

TEST(MapPanning, ARefusedMouseStepIsMeasuredAgainFromTheSamePoint) {
  Zoomed w;
  w.pointer->mouse = {300, 300};
  w.pointer->mouseHeld = true;
  w.frames(1);
  w.pointer->mouse = {550, 300};  // so far right that the map's left edge would show: refused
  w.frames(1);
  EXPECT_EQ(w.moved(), (Vec2{0, 0}));
  EXPECT_EQ(w.movement().lastMousePointVector, (Vec2{300, 300}));
  w.pointer->mouse = {250, 300};  // back and beyond: measured from 300
  w.frames(1);
  EXPECT_NEAR(w.moved().x, -50 * kUnitsPerPixel, 0.05f);
}

// A press and a release in the same frame (a touchpad tap, a quick click).
TEST(MapPanning, AClickWithinOneFrameStartsNoDragAndAReleaseAndPressGoesOn) {
  {
    Zoomed w;
    w.pointer->mouse = {300, 300};
    w.pointer->flickOnce = true;  // pressed and released, nothing held after
    w.frames(1);
    w.pointer->mouse = {250, 280};  // the pointer moves on with no button
    w.frames(2);
    EXPECT_EQ(w.moved(), (Vec2{0, 0})) << "the map must not follow a free pointer";
    EXPECT_EQ(w.movement().lastMousePointVector, (Vec2{0, 0}));
  }
  {
    Zoomed w;
    w.pointer->mouse = {300, 300};
    w.pointer->mouseHeld = true;
    w.frames(1);
    w.pointer->mouse = {280, 300};
    w.frames(1);
    w.pointer->mouse = {400, 300};
    w.pointer->flickOnce = true;  // released and pressed again, held after
    w.frames(1);
    w.pointer->mouse = {380, 300};
    w.frames(1);
    EXPECT_NEAR(w.moved().x, -40 * kUnitsPerPixel, 0.05f) << "the new press starts a new drag";
  }
}

TEST(MapPanning, OneFingerMovesPartOfTheWayTwoFingersNever) {
  Zoomed w;
  const float speed = w.movement().moveSpeed;
  w.touchMove({300, 300}, {-50, 20});
  EXPECT_NEAR(w.moved().x, -50 * kUnitsPerPixel * speed, 0.05f);
  EXPECT_NEAR(w.moved().y, 20 * kUnitsPerPixel * speed, 0.05f);
  EXPECT_NEAR(w.movement().touchDeltaPosition.x, -50 * kUnitsPerPixel, 1e-3);

  const Vec2 before = w.moved();
  w.pointer->touches = {Touch{1, {300, 300}, {-40, 0}, TouchPhase::Moved}, Touch{2, {500, 300}, {40, 0}, TouchPhase::Moved}};
  w.frames(1);
  EXPECT_EQ(w.moved(), before);
  EXPECT_EQ(w.movement().touchDeltaPosition, (Vec2{0, 0}));
}

TEST(MapPanning, NothingPansAtTheOpeningScaleOrZoomedOut) {
  MapWorld w;
  ASSERT_GE(w.loader().zoomingFactor, 1 / 0.7f);
  w.loader().zoomIn = false;  // hold the map at its opening scale
  w.mapObject().getComponent<MapMovement>();
  w.frames(1);
  w.loader().zoomIn = false;
  w.engine->system<UiSystem>();
  const Vec2 start = w.movement().mapPosition();
  w.pointer->touches = {Touch{1, {300, 300}, {-60, 0}, TouchPhase::Moved}};
  w.frames(1);
  EXPECT_FALSE(w.movement().panningAllowed());
  EXPECT_EQ(w.movement().mapPosition(), start);
}

TEST(MapPanning, DuringAZoomOutEveryDragPassesButTheRangeHolds) {
  Zoomed w;
  w.loader().zoom(false);
  ASSERT_TRUE(w.loader().zoomOut);
  EXPECT_TRUE(w.movement().mapStillInBounds(5000, 5000));
  w.pointer->mouse = {300, 300};
  w.pointer->mouseHeld = true;
  w.frames(1);
  w.pointer->mouse = {1200, 300};
  w.frames(1);
  EXPECT_LE(w.movement().mapPosition().x, MapMovement::kMaxX + 0.01f);
}

TEST(MapPanning, APressAtTheOriginStartsNoDrag) {
  Zoomed w;
  w.pointer->mouse = {0, 0};
  w.pointer->mouseHeld = true;
  w.frames(1);
  w.pointer->mouse = {-60, 40};
  w.frames(1);
  w.pointer->mouse = {-120, 80};
  w.frames(1);
  EXPECT_EQ(w.moved(), (Vec2{0, 0}));
}

TEST(MapPanning, OverAPanelNothingMovesAndAReleaseThereDoesNotEndTheDrag) {
  Zoomed w;
  w.pointer->mouse = {300, 300};
  w.pointer->mouseHeld = true;
  w.frames(1);
  w.movement().setIsOnPanel(true);
  w.pointer->mouse = {260, 300};
  w.frames(1);
  w.pointer->mouseHeld = false;  // released over the panel
  w.frames(1);
  EXPECT_EQ(w.moved(), (Vec2{0, 0}));
  w.movement().setIsOnPanel(false);
  w.pointer->mouse = {240, 300};
  w.frames(1);
  EXPECT_NEAR(w.moved().x, -60 * kUnitsPerPixel, 0.05f) << "the drag that began outside goes on";
}

TEST(MapPanning, TheSidePanelReportsThePointerComingAndGoing) {
  Zoomed w;
  w.pointer->mouse = {1200, 360};  // over the side panel
  w.frames(1);
  EXPECT_TRUE(w.movement().isOnPanel);
  w.pointer->mouse = {300, 360};
  w.frames(1);
  EXPECT_FALSE(w.movement().isOnPanel);
}

}  // namespace
TEST(MapZoom, TheMapCoversTheScreenInEveryFrameOfItsOpeningZoom) {
  for (auto [width, height] : {std::pair{1280, 720}, std::pair{1024, 768}, std::pair{2340, 1080}}) {
    MapWorld w({.screenWidth = width, .screenHeight = height});
    int frames = 0;
    do {
      w.frames(1);
      w.engine->system<UiSystem>()->layoutAll();
      Vec2 c[4];
      w.mapRect().worldCorners(c);
      const float left = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), right = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
      const float bottom = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), top = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
      // Where the map is as large as the screen, no edge of it shows.
      if (right - left >= width) {
        ASSERT_LE(left, 0.5f) << width << "x" << height << " frame " << frames;
        ASSERT_GE(right, width - 0.5f) << width << "x" << height << " frame " << frames;
      }
      if (top - bottom >= height) {
        ASSERT_LE(bottom, 0.5f) << width << "x" << height << " frame " << frames;
        ASSERT_GE(top, height - 0.5f) << width << "x" << height << " frame " << frames;
      }
    } while (w.loader().zoomIn && ++frames < 300);
    EXPECT_FALSE(w.loader().zoomIn);  // and it still arrives
  }
}

}  // namespace wompel::test

// The demo scene drawn by the software renderer without a display: known
// shapes must show their colours where they sit.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "RenderTestSupport.h"
#include "platform/present/Camera.h"
#include "platform/present/Picture.h"
#include "platform/present/Ui.h"

namespace wompel {
namespace {

struct Rgb {
  int r, g, b;
};

void expectColour(const Picture& s, Vec2 at, Rgb want, const char* what) {
  Picture::Rgba got = s.at(static_cast<int>(at.x), static_cast<int>(at.y));
  EXPECT_NEAR(got.r, want.r, 12) << what;
  EXPECT_NEAR(got.g, want.g, 12) << what;
  EXPECT_NEAR(got.b, want.b, 12) << what;
}

TEST(Screenshot, DemoSceneDrawsItsShapesAndPanels) {
  test::PresentEngine e(1280, 720, true);
  ASSERT_NE(e.render().gfx(), nullptr) << "no software renderer";
  ASSERT_TRUE(e->scenes().loadScene("demo"));
  std::string path = (std::filesystem::path(WOMPEL_BINARY_DIR) / "demo-screenshot.png").string();
  ASSERT_TRUE(runScreenshot(*e, path, 10));
  std::string error;
  std::optional<Picture> pic = Picture::load(path, error);
  ASSERT_TRUE(pic) << error;
  const Picture& shot = *pic;
  ASSERT_EQ(shot.width, 1280);
  ASSERT_EQ(shot.height, 720);
  Camera* cam = Camera::main(*e);
  ASSERT_NE(cam, nullptr);
  auto at = [&](Vec3 world) { return cam->worldToScreenPoint(world).xy(); };
  expectColour(shot, at({-3, 3, 0}), {0x8f, 0xd3, 0xff}, "sky (camera background)");
  expectColour(shot, at({2.8f, 2.6f, 0}), {0xff, 0xd5, 0x4a}, "sun (filled circle)");
  expectColour(shot, at({2, -4.6f, 0}), {0xa8, 0x6a, 0x3c}, "earth (ground strip)");
  expectColour(shot, at({0, 0, 0}), {0x5a, 0xa4, 0x3a}, "hill (concave polygon)");
  // The panel (canvas units 30..590 from the bottom left, scale 2/3 at 1280 x 720), blended over the world.
  Picture::Rgba panel = shot.at(200, 200);
  EXPECT_LT(panel.r, 60);
  EXPECT_LT(panel.g, 70);
  // The video camera's viewport shows the intro clip (the pale sky of the
  // brewery's far picture), not the world's sky.
  expectColour(shot, {0.86f * 1280, 0.50f * 720}, {0xe4, 0xf2, 0xff}, "video");
}

TEST(Screenshot, FlatGroundHasNoSeamsBetweenItsSegments) {
  // Segments of a fractional pixel width: the software renderer must not leave the sky showing between them.
  test::PresentEngine e(1280, 720, true);
  std::string points;
  for (int i = 0; i <= 120; ++i) points += (i ? "," : "") + std::string("[") + std::to_string(-12 + i * 0.2f) + ", 0]";
  e.spawn(R"({"format": 1, "name": "seams", "objects": [
    {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#0000ff"}]},
    {"name": "Ground", "components": [{"type": "ShapeRenderer", "shape": "Strip", "thickness": 4,
      "color": "#ff0000", "points": [)" + points + "]}]}]}");
  std::string path = (std::filesystem::path(WOMPEL_BINARY_DIR) / "seams-screenshot.png").string();
  ASSERT_TRUE(runScreenshot(*e, path, 1));
  std::string error;
  std::optional<Picture> pic = Picture::load(path, error);
  ASSERT_TRUE(pic) << error;
  int gaps = 0;
  for (int x = 0; x < pic->width; ++x)
    if (pic->at(x, 200).b > 128) ++gaps;  // 160 px below the surface
  EXPECT_EQ(gaps, 0);
}

TEST(Screenshot, ARunningClockDoesNotPileUpTextTextures) {
  test::PresentEngine e(1280, 720, true);
  e.spawn(R"({"format": 1, "name": "clock", "objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Title", "components": [{"type": "RectTransform", "sizeDelta": [800, 100]},
        {"type": "Text", "text": "Rennen läuft"}]},
      {"name": "Clock", "components": [{"type": "RectTransform", "anchoredPosition": [0, -200], "sizeDelta": [800, 100]},
        {"type": "Text"}]}]}]})");
  auto* clock = e.obj("Canvas/Clock").getComponent<Text>();
  TextCache& cache = e.render().text();
  for (int i = 0; i < 300; ++i) {
    clock->text = "00:01:" + std::to_string(100 + i);
    e.frames(1);
    ASSERT_LE(cache.textureCount(), 5u) << "frame " << i;
  }
  // A text drawn in every frame keeps its texture; one drawn once is gone a few frames later.
  Gfx& gfx = *e.render().gfx();
  TexturePtr steady = cache.render(gfx, "Punkte", 30, false, 0, TextAlign::Center);
  std::weak_ptr<GfxTexture> once = cache.render(gfx, "Einmal", 30, false, 0, TextAlign::Center);
  for (int i = 0; i < 200; ++i) {
    e.frames(1);
    ASSERT_EQ(cache.render(gfx, "Punkte", 30, false, 0, TextAlign::Center), steady) << "frame " << i;
  }
  EXPECT_TRUE(once.expired());
}

// A scene that comes in is first drawn once its objects have started (until
// then they stand as the file has them); the frame it comes in keeps the last picture.
TEST(Screenshot, ASceneIsFirstDrawnOnTheFrameAfterItCameIn) {
  test::PresentEngine e(320, 180, true);
  ASSERT_NE(e.render().gfx(), nullptr) << "no software renderer";
  ASSERT_TRUE(e->scenes().loadScene("demo"));
  e.frames(1);
  const std::string path = (std::filesystem::path(WOMPEL_BINARY_DIR) / "scene-switch.png").string();
  auto skyNow = [&] {
    std::string error;
    EXPECT_TRUE(e.render().savePng(path, error)) << error;
    std::optional<Picture> pic = Picture::load(path, error);
    Picture::Rgba c = pic ? pic->at(8, 172) : Picture::Rgba{};
    return std::tuple{c.r, c.g, c.b};
  };
  EXPECT_EQ(skyNow(), std::tuple(0x8f, 0xd3, 0xff)) << "the first scene is drawn on the frame it came in";
  Camera::main(*e)->backgroundColor = Color{1, 0, 0, 1};
  e.frames(1);
  ASSERT_EQ(skyNow(), std::tuple(0xff, 0, 0));
  // Loaded again (a restart): its camera has the file's sky once more, drawn a frame later.
  ASSERT_TRUE(e->scenes().loadScene("demo"));
  e.frames(1);
  EXPECT_EQ(skyNow(), std::tuple(0xff, 0, 0)) << "the frame the scene came in";
  e.frames(1);
  EXPECT_EQ(skyNow(), std::tuple(0x8f, 0xd3, 0xff)) << "the next frame";
}

TEST(Screenshot, HeadlessWithoutRendererSaysSo) {
  test::PresentEngine e;
  LogCapture log(e->log());
  EXPECT_FALSE(runScreenshot(*e, "/nonexistent/never.png", 1));
  EXPECT_TRUE(log.contains("no renderer"));
}

}  // namespace
}  // namespace wompel

// Drawing without a GPU: which renderer a window gets, the software fills
// (pixel coverage, blending, clipping), sprites in textures of their drawn
// size, and frames that skip the clear under a covering camera.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "RenderTestSupport.h"
#include "platform/present/Camera.h"
#include "platform/present/Gfx.h"
#include "platform/present/Picture.h"
#include "platform/present/SoftwareFill.h"
#include "platform/present/SpriteCache.h"

namespace wompel {
namespace {

TEST(RendererChoice, SoftwareWhereOpenGLRasterisesOnTheCpu) {
  const struct {
    RendererChoice choice;
    const char* sdl;
    const char* gl;
    bool software;
  } cases[] = {
      {RendererChoice::Auto, "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {RendererChoice::Auto, "opengles2", "softpipe", true},
      {RendererChoice::Auto, "opengl", "Software Rasterizer", true},
      {RendererChoice::Auto, "opengl", "SwiftShader Device (Subzero)", true},
      {RendererChoice::Auto, "opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {RendererChoice::Auto, "opengl", "NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {RendererChoice::Auto, "opengl", "", false},             // the driver does not say: keep it
      {RendererChoice::Auto, "direct3d11", "llvmpipe", false},  // not an OpenGL renderer
      {RendererChoice::Gpu, "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {RendererChoice::Software, "opengl", "NVIDIA GeForce RTX 3060/PCIe/SSE2", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(preferSoftwareRenderer(c.choice, c.sdl, c.gl), c.software) << c.sdl << " on " << c.gl;

  EXPECT_EQ(parseRendererChoice("auto"), RendererChoice::Auto);
  EXPECT_EQ(parseRendererChoice("SOFTWARE"), RendererChoice::Software);
  EXPECT_EQ(parseRendererChoice("gpu"), RendererChoice::Gpu);
  for (const char* bad : {"", "opengl", "soft", "gpu "}) EXPECT_FALSE(parseRendererChoice(bad)) << bad;
}

TEST(RendererChoice, AGpuDeviceIsARenderNodeACardNvidiaOrWslsBridge) {
  namespace fs = std::filesystem;
  const fs::path dev = fs::path(::testing::TempDir()) / "wompel-dev";
  fs::remove_all(dev);
  fs::create_directories(dev / "dri" / "by-path");
  EXPECT_FALSE(hasGpuDevice(dev));
  EXPECT_FALSE(hasGpuDevice(dev / "missing"));
  std::ofstream(dev / "dri" / "renderD128").put('\n');
  EXPECT_TRUE(hasGpuDevice(dev));
  fs::remove(dev / "dri" / "renderD128");
  std::ofstream(dev / "dri" / "card0").put('\n');
  EXPECT_TRUE(hasGpuDevice(dev));
  fs::remove_all(dev / "dri");
  std::ofstream(dev / "nvidia0").put('\n');
  EXPECT_TRUE(hasGpuDevice(dev));
  fs::remove(dev / "nvidia0");
  std::ofstream(dev / "dxg").put('\n');
  EXPECT_TRUE(hasGpuDevice(dev));
  fs::remove_all(dev);
}

// How often each pixel of a width x height grid is covered by the spans.
std::vector<int> coverage(const std::vector<PixelSpan>& spans, int width, int height) {
  std::vector<int> n(static_cast<std::size_t>(width * height), 0);
  for (const PixelSpan& s : spans)
    for (int y = s.y; y < s.y + s.h; ++y)
      for (int x = s.x; x < s.x + s.w; ++x) ++n[static_cast<std::size_t>(y * width + x)];
  return n;
}

bool centreInside(const std::vector<Vec2>& poly, float x, float y) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vec2 a = poly[i], b = poly[j];
    if ((a.y <= y) != (b.y <= y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
  }
  return in;
}

TEST(SoftwareFill, ConvexShapesCoverThePixelsWhoseCentresTheyHoldAndSharedEdgesNoneTwice) {
  constexpr int W = 40, H = 30;
  const std::vector<std::vector<Vec2>> shapes = {
      {{3.3f, 2.7f}, {31.6f, 5.2f}, {12.1f, 27.9f}},                  // triangle
      {{20, 1.5f}, {38.4f, 15}, {20, 28.5f}, {1.6f, 15}},             // diamond
      {{-5, -5}, {50, -5}, {50, 8.5f}, {-5, 8.5f}},                   // past the edges
      {{2.5f, 2.5f}, {10.5f, 2.5f}, {10.5f, 2.5f}, {2.5f, 2.5f}},     // no area
      {{5.3f, 4.6f}, {17.8f, 9.2f}, {17.8f, 60}, {5.3f, 60}},         // a ground segment, upright sides past the bottom
      {{22.2f, 3.4f}, {36.5f, 3.4f}, {30.1f, 26.7f}, {22.2f, 26.7f}},  // one side upright, one slanted
      {{8, 5.5f}, {14, 2.5f}, {14, 20.5f}, {8, 17.2f}},               // upright sides on whole columns
  };
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    const auto& poly = shapes[k];
    std::vector<PixelSpan> spans;
    appendConvexSpans(poly.data(), static_cast<int>(poly.size()), W, H, spans);
    std::vector<int> n = coverage(spans, W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_EQ(n[static_cast<std::size_t>(y * W + x)], centreInside(poly, x + 0.5f, y + 0.5f) ? 1 : 0)
            << "shape " << k << " pixel " << x << "," << y;
  }
  // A quad cut along its diagonal: the halves meet without a seam or a doubled row.
  const Vec2 a{4.2f, 3.1f}, b{35.7f, 6.6f}, c{30.3f, 26.4f}, d{6.8f, 22.9f};
  const Vec2 half1[3] = {a, b, c}, half2[3] = {a, c, d};
  std::vector<PixelSpan> halves, whole;
  appendConvexSpans(half1, 3, W, H, halves);
  appendConvexSpans(half2, 3, W, H, halves);
  const Vec2 quad[4] = {a, b, c, d};
  appendConvexSpans(quad, 4, W, H, whole);
  EXPECT_EQ(coverage(halves, W, H), coverage(whole, W, H));
  // An upright rectangle is one span, whatever its height.
  const Vec2 rect[4] = {{2, 3}, {12, 3}, {12, 25}, {2, 25}};
  std::vector<PixelSpan> one;
  appendConvexSpans(rect, 4, W, H, one);
  EXPECT_EQ(one, (std::vector<PixelSpan>{{2, 3, 10, 22}}));
}

TEST(SoftwareFill, OpaqueOverwritesAndTranslucentBlendsOnlyInsideTheClip) {
  constexpr int W = 8, H = 4;
  std::vector<std::uint32_t> px(W * H, 0x80000000u);  // black, alpha 128
  PixelTarget t{px.data(), W, W, H};
  const PixelSpan clip{1, 0, 6, 3};
  fillSpans(t, clip, {{0, 0, 8, 1}}, 0x10, 0x20, 0x30, 255);
  fillSpans(t, clip, {{-3, 1, 20, 9}}, 255, 255, 255, 128);
  EXPECT_EQ(px[0], 0x80000000u);  // left of the clip
  EXPECT_EQ(px[1], 0xFF102030u);
  EXPECT_EQ(px[7], 0x80000000u);  // right of it
  // Half of white over black, the target's alpha kept; below the clip nothing.
  EXPECT_EQ(px[W + 3], 0x80808080u);
  EXPECT_EQ(px[2 * W + 6], 0x80808080u);
  EXPECT_EQ(px[3 * W + 3], 0x80000000u);
  EXPECT_EQ(px[W], 0x80000000u);
  // Translucent over a colour: each channel src * a + dst * (1 - a), rounded.
  std::uint32_t one = 0xFF204060u;
  fillSpans(PixelTarget{&one, 1, 1, 1}, {0, 0, 1, 1}, {{0, 0, 1, 1}}, 0xF0, 0x00, 0x80, 64);
  auto channel = [](std::uint32_t p, int shift) { return int(p >> shift & 0xFF); };
  EXPECT_EQ(channel(one, 16), static_cast<int>(std::lround((0xF0 * 64 + 0x20 * 191) / 255.0)));
  EXPECT_EQ(channel(one, 8), static_cast<int>(std::lround((0x40 * 191) / 255.0)));
  EXPECT_EQ(channel(one, 0), static_cast<int>(std::lround((0x80 * 64 + 0x60 * 191) / 255.0)));
}

TEST(SpriteCacheExactSizes, ASizeThatHoldsGetsItsOwnTextureAndAChangingOneKeepsTheBuckets) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache& sprites = e.render().sprites();
  ASSERT_TRUE(gfx.softwareRenderer());
  ASSERT_TRUE(sprites.exactSizes());  // on for the software renderer
  // Drawn wider than the picture's own aspect: fitted once to exactly that size.
  const Vec2 drawn{123.4f, 45.2f};
  for (int frame = 1; frame <= SpriteCache::kSteadyFrames; ++frame) {
    TexturePtr t = sprites.texture(gfx, "cloud_0", drawn);
    ASSERT_NE(t, nullptr);
    if (frame < SpriteCache::kSteadyFrames) EXPECT_EQ(t->height(), 64) << "the bucket until the size holds";
    else EXPECT_EQ(std::pair(t->width(), t->height()), std::pair(123, 45));
    sprites.endFrame();
  }
  // A zoom: a new size every frame is drawn from the buckets, never rasterised at each size.
  auto isBucket = [](int h) {
    for (int octave = 8; octave <= 2048; octave *= 2)
      if (h == octave || h == static_cast<int>(std::lround(octave * 1.41421356f))) return true;
    return false;
  };
  const std::size_t before = sprites.textureCount();
  for (int frame = 0; frame < 40; ++frame) {
    TexturePtr t = sprites.texture(gfx, "obstacle_fass", Vec2{60.0f + frame, 80.0f + frame});
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(isBucket(t->height())) << "a size bucket, not " << t->height();
    sprites.endFrame();
  }
  EXPECT_LE(sprites.textureCount(), before + 2);
  // A slow zoom that holds each size long enough: new exact sizes come spaced out, not at every step.
  const std::size_t beforeSlow = sprites.textureCount();
  const int steps = 12, framesPerStep = SpriteCache::kSteadyFrames + 1;
  for (int frame = 0; frame < steps * framesPerStep; ++frame) {
    ASSERT_NE(sprites.texture(gfx, "obstacle_kiste", Vec2{90.0f + frame / framesPerStep, 90.0f}), nullptr);
    sprites.endFrame();
  }
  const int spaced = steps * framesPerStep / SpriteCache::kExactSpacingFrames + 1;
  EXPECT_LE(sprites.textureCount(), beforeSlow + 2 + spaced);  // the buckets and the spaced exact ones
  // Exact textures count against the budget like any other.
  sprites.setBudgetBytes(1);
  sprites.endFrame();
  EXPECT_EQ(sprites.textureBytes(), 0u);
  sprites.setExactSizes(false);
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(sprites.texture(gfx, "cloud_0", drawn)->height(), 64);
    sprites.endFrame();
  }
}

TEST(SpriteCacheOpacity, APictureFillingItsAreaIsOpaqueThoughItsSizeIsRoundedUp) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "wompel-opaque-sprites";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The level map's proportions: at any height the rasteriser rounds one side up,
  // so its last row or column is only partly covered.
  auto svg = [&](const char* name, const char* body) {
    std::ofstream(dir / (std::string(name) + ".svg"))
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4020" height="2120" viewBox="0 0 4020 2120">)" << body
        << "</svg>";
  };
  svg("filled", R"(<rect x="0" y="0" width="4020" height="2120" fill="#7acb4a"/>)");
  svg("margin", R"(<rect x="0" y="0" width="4020" height="2000" fill="#7acb4a"/>)");  // empty below
  svg("corner", R"(<rect x="0" y="0" width="4020" height="2120" rx="200" fill="#7acb4a"/>)");
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache sprites(dir.string(), nullptr);
  sprites.setExactSizes(true);
  for (float height : {300.0f, 512.0f, 1448.0f}) {
    TexturePtr filled = sprites.texture(gfx, "filled", height);
    ASSERT_NE(filled, nullptr);
    EXPECT_TRUE(filled->opaque()) << height;
    EXPECT_FALSE(sprites.texture(gfx, "margin", height)->opaque()) << height;
    EXPECT_FALSE(sprites.texture(gfx, "corner", height)->opaque()) << height;
  }
  // Fitted to an exact size as well.
  TexturePtr exact;
  for (int frame = 0; frame < SpriteCache::kSteadyFrames; ++frame) {
    exact = sprites.texture(gfx, "filled", Vec2{701.3f, 369.6f});
    sprites.endFrame();
  }
  ASSERT_EQ(std::pair(exact->width(), exact->height()), std::pair(701, 370));
  EXPECT_TRUE(exact->opaque());
  fs::remove_all(dir);
}

TEST(SoftwareFrame, AScreenLeftUncoveredByTheCameraIsClearedEveryFrame) {
  // The clear is skipped under a camera that covers the screen; once it covers
  // only half, the other half must not keep the last frame's picture.
  test::PresentEngine e(320, 180, true);
  e.spawn(R"({"format": 1, "name": "half", "objects": [
    {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#ff0000"}]}]})");
  e.frames(2);
  e.obj("Cam").getComponent<Camera>()->rect = Rect{0, 0, 0.5f, 1};
  e.frames(1);
  const std::string path = (std::filesystem::path(WOMPEL_BINARY_DIR) / "half-camera.png").string();
  std::string error;
  ASSERT_TRUE(e.render().savePng(path, error)) << error;
  std::optional<Picture> pic = Picture::load(path, error);
  ASSERT_TRUE(pic) << error;
  EXPECT_GT(pic->at(40, 90).r, 200);   // the camera's half
  EXPECT_LT(pic->at(280, 90).r, 20);   // cleared to black
}

}  // namespace
}  // namespace wompel

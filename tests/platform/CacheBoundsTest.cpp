// The caches of the renderer stay bounded however long the game runs: text
// textures, open font sizes (and their file handles), sprite textures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/RenderTestSupport.h"
#include "platform/present/Picture.h"
#include "support/Eventually.h"

namespace wompel {
namespace {

std::size_t openFileHandles() {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(TextCacheBounds, TexturesAndFontSizesStayWithinTheirBoundsAndNoHandleLeaks) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  TextCache& text = e.render().text();
  // A clock changing every frame and many labels at once: the texture count has a ceiling.
  for (int i = 0; i < 3 * static_cast<int>(TextCache::kMaxTextures); ++i) {
    ASSERT_NE(text.render(gfx, "Punkte " + std::to_string(i), 30, false, 0, TextAlign::Left), nullptr);
    ASSERT_LE(text.textureCount(), TextCache::kMaxTextures);
  }
  // Best-fit texts and window sizes ask for many sizes: at most kMaxFonts stay open, without a file each.
  text.measure("warm up", 20, true);
  const std::size_t handles = openFileHandles();
  for (int size = 8; size < 200; ++size) {
    EXPECT_GT(text.measure("Größe", size, size % 2 == 0).x, 0) << size;
    ASSERT_LE(text.fontCount(), TextCache::kMaxFonts);
  }
  EXPECT_LE(openFileHandles(), handles);
  // A size closed on the way still renders when it comes back.
  EXPECT_NE(text.render(gfx, "wieder da", 8, false, 0, TextAlign::Center), nullptr);
}

TEST(TextCacheBounds, ATextShownAgainAfterALongRaceIsStillThereAndTheBytesStayBounded) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  TextCache& text = e.render().text();
  auto title = [&] { return text.render(gfx, "Karte", 40, true, 0, TextAlign::Center); };
  TexturePtr shown = title();
  for (int frame = 0; frame < TextCache::kSteadyFrames; ++frame) {
    EXPECT_EQ(title(), shown);
    text.endFrame();
  }
  // The race's title growing in: a new size every two frames; the large ones
  // are not kept, a map label's small sizes as it zooms are.
  int small = 0;
  for (int px = 20; px < 160; ++px) {
    for (int frame = 0; frame < 2; ++frame) {
      TexturePtr t = text.render(gfx, "Brauerei", px, true, 0, TextAlign::Center);
      if (frame == 0 && std::size_t(t->width()) * t->height() * 4 < TextCache::kLargeTextBytes) ++small;
      text.endFrame();
    }
  }
  for (int frame = 0; frame < 3; ++frame) text.endFrame();
  ASSERT_GT(small, 0);
  ASSERT_LT(small, 140);
  EXPECT_EQ(text.textureCount(), 1u + small);
  for (int frame = 0; frame < 100 * 120; ++frame) text.endFrame();  // two minutes elsewhere
  EXPECT_EQ(title(), shown);
  // Large texts, each held long enough to stay: beyond the byte bound the oldest go.
  for (int i = 0; i < 120; ++i) {
    for (int frame = 0; frame < TextCache::kSteadyFrames; ++frame) {
      text.render(gfx, "Eine lange Zeile mit vielen Buchstaben, Nummer " + std::to_string(i), 60, false, 0,
                  TextAlign::Left);
      text.endFrame();
      ASSERT_LE(text.textureBytes(), TextCache::kMaxTextureBytes) << i;
    }
  }
  EXPECT_GT(text.textureBytes(), TextCache::kMaxTextureBytes / 2);
  for (int frame = 0; frame <= TextCache::kKeepFrames; ++frame) text.endFrame();  // ten minutes unused
  EXPECT_EQ(text.textureCount(), 0u);
  EXPECT_EQ(text.textureBytes(), 0u);
}

TEST(SpriteCacheBounds, TexturesBeyondTheBudgetGoLeastRecentlyDrawnFirst) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache& sprites = e.render().sprites();
  const std::size_t budget = std::size_t(8) << 20;  // above any single texture here, far below them all
  sprites.setBudgetBytes(budget);
  const char* names[] = {"obstacle_fass", "obstacle_kiste", "pickup_flasche", "cloud_0", "ui_panel", "logo"};
  for (int round = 0; round < 3; ++round) {
    for (const char* name : names) {
      // A zooming camera: every size bucket of every sprite, one frame each.
      for (float px = 16; px <= 1024; px *= 2) {
        ASSERT_NE(sprites.texture(gfx, name, px), nullptr) << name << " " << px;
        sprites.endFrame();
        EXPECT_LE(sprites.textureBytes(), budget);
      }
    }
  }
  // One frame may draw more than the budget: nothing it drew is dropped before it ends.
  sprites.setBudgetBytes(1);
  TexturePtr a = sprites.texture(gfx, "logo", 512);
  TexturePtr b = sprites.texture(gfx, "ui_panel", 512);
  EXPECT_GT(sprites.textureBytes(), 1u);
  EXPECT_EQ(sprites.texture(gfx, "logo", 512), a);  // still the cached one
  sprites.endFrame();
  EXPECT_EQ(sprites.textureBytes(), std::size_t(a->width() * a->height() + b->width() * b->height()) * 4);
  sprites.endFrame();  // a frame that drew neither
  EXPECT_EQ(sprites.textureBytes(), 0u);
  EXPECT_NE(sprites.texture(gfx, "logo", 512), nullptr);  // drawn again, made again
}

}  // namespace
}  // namespace wompel

namespace wompel {
namespace {

// Asks for the sprite until its texture is made (background rasterising), one frame a try.
TexturePtr waitForTexture(SpriteCache& sprites, Gfx& gfx, const std::string& name, float px) {
  for (int i = 0; i < 2000; ++i) {
    TexturePtr t = sprites.texture(gfx, name, px);
    if (t && sprites.pendingCount() == 0) return t;
    sprites.endFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return nullptr;
}

TEST(SpriteCacheBackground, PicturesAreMadeOffTheFrameWithAStandInAndASliceOfUploadsPerFrame) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache& sprites = e.render().sprites();
  sprites.setBackgroundRasterising(true);
  EXPECT_EQ(sprites.texture(gfx, "logo", 256), nullptr);  // queued, nothing to stand in yet
  EXPECT_EQ(sprites.pendingCount(), 1u);
  TexturePtr small = waitForTexture(sprites, gfx, "logo", 256);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->height(), 256);
  // A bigger size of it: the small one stands in until the big one is made.
  EXPECT_EQ(sprites.texture(gfx, "logo", 1000), small);
  TexturePtr big = waitForTexture(sprites, gfx, "logo", 1000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->height(), 1024);
  // Uploads beyond the frame's slice wait for later frames, one a frame at least.
  sprites.setUploadSliceMs(0);
  const char* names[] = {"obstacle_fass", "obstacle_kiste", "pickup_flasche", "cloud_0"};
  for (const char* n : names) sprites.texture(gfx, n, 128);
  ASSERT_TRUE(test::eventually([&] { return sprites.madeCount() == 4; })) << "all four made, waiting for their uploads";
  sprites.endFrame();  // a new frame, with its own slice
  int made = 0;
  for (const char* n : names) made += sprites.texture(gfx, n, 128) != nullptr;
  EXPECT_EQ(made, 1);
  EXPECT_EQ(sprites.pendingCount(), 3u);
  sprites.setBackgroundRasterising(false);  // stops the workers; what was queued is dropped
  EXPECT_EQ(sprites.pendingCount(), 0u);
  EXPECT_NE(sprites.texture(gfx, "cloud_0", 128), nullptr);  // made at once again
}

TEST(SpriteCacheBackground, AZoomDrawsFromALargerPictureAndMakesOnlyTheSizeItStopsAt) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache& sprites = e.render().sprites();
  sprites.setBackgroundRasterising(true);
  TexturePtr big = waitForTexture(sprites, gfx, "logo", 1000);
  ASSERT_NE(big, nullptr);
  // Zooming out, a new size every frame: the big picture is drawn, no bucket on the way is made.
  for (float px = 990; px > 300; px -= 23) {
    EXPECT_EQ(sprites.texture(gfx, "logo", px), big) << px;
    EXPECT_EQ(sprites.pendingCount(), 0u) << px;
    sprites.endFrame(&gfx);
  }
  EXPECT_EQ(sprites.textureCount(), 1u);
  // Where the zoom stops, its own size is made (the big one stands in meanwhile).
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(sprites.texture(gfx, "logo", 300), big);
    sprites.endFrame(&gfx);
  }
  EXPECT_EQ(sprites.pendingCount(), 1u);
  TexturePtr settled = waitForTexture(sprites, gfx, "logo", 300);
  ASSERT_NE(settled, nullptr);
  EXPECT_EQ(settled->height(), 362);
  // Zooming on below it: the nearest larger picture stands in, not the big one
  // (shrinking a picture many times the drawn size reads it all over memory).
  for (float px = 250; px > 200; px -= 9) {
    EXPECT_EQ(sprites.texture(gfx, "logo", px), settled) << px;
    sprites.endFrame(&gfx);
  }
  // Two sizes of one bucket in every frame (two objects) hold still: their bucket is made too.
  for (int frame = 0; frame < 3; ++frame) {
    sprites.texture(gfx, "logo", 150);
    sprites.texture(gfx, "logo", 160);
    sprites.endFrame(&gfx);
  }
  EXPECT_EQ(sprites.pendingCount(), 1u);
}

TEST(SpriteCacheBackground, APictureNoDrawAsksForAnyMoreIsDroppedBeforeItBecomesATexture) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache& sprites = e.render().sprites();
  sprites.setBackgroundRasterising(true);
  sprites.texture(gfx, "cloud_0", 128);  // one frame at this size, then never again
  EXPECT_EQ(sprites.pendingCount(), 1u);
  for (long frame = 0; frame <= SpriteCache::kAbandonedFrames; ++frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sprites.endFrame(&gfx);
  }
  EXPECT_EQ(sprites.pendingCount(), 0u);
  EXPECT_FALSE(sprites.hasPicture("cloud_0"));
  EXPECT_NE(waitForTexture(sprites, gfx, "cloud_0", 128), nullptr);  // asked again: made anew
}

TEST(SpriteCacheScenes, KeptPicturesOutlastTheBudgetAndASceneChangeDropsOnlyWhatWasQueuedAhead) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache& sprites = e.render().sprites();
  sprites.keep("loading_background");
  for (const char* name : {"obstacle_fass", "loading_background"}) sprites.texture(gfx, name, 256);
  sprites.endFrame();
  sprites.setBudgetBytes(1);
  sprites.endFrame();  // neither drawn in this frame: only the kept one stays
  EXPECT_EQ(sprites.textureCount(), 1u);
  EXPECT_GT(sprites.textureBytes(), 1u);
  sprites.setBudgetBytes(SpriteCache::kDefaultBudgetBytes);
  // Asked ahead for one scene, then another comes: that picture is never made.
  sprites.setBackgroundRasterising(true);
  sprites.prefetch("obstacle_kiste", 200);
  sprites.sceneChanged();
  for (int i = 0; i < 300; ++i) {
    sprites.endFrame(&gfx);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(sprites.textureCount(), 1u);
  EXPECT_EQ(sprites.pendingCount(), 0u);
}

TEST(SpriteCacheBackground, PicturesAskedAheadAreMadeWithoutHoldingAnythingBack) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache& sprites = e.render().sprites();
  sprites.prefetch("cloud_0", 128);  // drawing at once (screenshots): nothing is made ahead
  EXPECT_EQ(sprites.textureCount(), 0u);
  sprites.setBackgroundRasterising(true);
  sprites.prefetch("cloud_0", 128);
  sprites.prefetch("nicht_da", 128);  // a missing sprite is just nothing
  EXPECT_EQ(sprites.pendingCount(), 0u);  // no draw waits for it: the overlay may go
  // When a draw asks for it, it counts, and comes as the picture made ahead.
  TexturePtr t = waitForTexture(sprites, gfx, "cloud_0", 128);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->height(), 128);
  EXPECT_EQ(sprites.textureCount(), 1u);
  sprites.prefetch("cloud_0", 128);  // made already: not queued again
  EXPECT_EQ(sprites.texture(gfx, "cloud_0", 128), t);
}

TEST(SpriteCacheBackground, ALargePictureBecomesItsTextureAPieceAFrameAndLooksTheSame) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache& sprites = e.render().sprites();
  const std::string big = "bg_brauerei_far";
  TexturePtr direct = sprites.texture(gfx, big, 1000);  // made at once, for comparison
  ASSERT_NE(direct, nullptr);
  const std::size_t bytes = std::size_t(direct->width()) * std::size_t(direct->height()) * 4;
  ASSERT_GT(bytes, 3 * SpriteCache::kUploadChunkBytes);
  sprites.clearTextures();
  sprites.setBackgroundRasterising(true);
  sprites.setUploadSliceMs(0);  // one piece a frame
  sprites.texture(gfx, big, 1000);
  ASSERT_TRUE(test::eventually([&] { return sprites.madeCount() == 1; })) << "rasterised, waiting for its upload";
  TexturePtr piecewise;
  int frames = 0;
  for (; frames < 5000 && !piecewise; ++frames) {
    piecewise = sprites.texture(gfx, big, 1000);
    sprites.endFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(piecewise, nullptr);
  EXPECT_GE(frames, int(bytes / SpriteCache::kUploadChunkBytes));  // a piece a frame, not all in one
  EXPECT_EQ(piecewise->width(), direct->width());
  EXPECT_EQ(piecewise->height(), direct->height());
  // Drawn side by side with the one made at once: the same pixels.
  auto shot = [&](const TexturePtr& t) {
    gfx.clear({0, 0, 0, 1});
    e.render().painter().texture(*t, {640, 360}, {1280, 720}, 0, false, false, {1, 1, 1, 1});
    std::string path = (std::filesystem::path(WOMPEL_BINARY_DIR) / "piecewise.png").string(), error;
    EXPECT_TRUE(gfx.savePng(path, error)) << error;
    return Picture::load(path, error);
  };
  std::optional<Picture> a = shot(direct), b = shot(piecewise);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->rgba, b->rgba);
}

TEST(SpriteCacheBackground, PicturesMadeAheadBecomeTexturesInTheFramesSpareUploadTime) {
  test::PresentEngine e(1280, 720, true);
  Gfx& gfx = *e.render().gfx();
  SpriteCache& sprites = e.render().sprites();
  sprites.setBackgroundRasterising(true);
  sprites.prefetch("obstacle_kiste", 200);
  for (int i = 0; i < 2000 && sprites.textureCount() == 0; ++i) {
    sprites.endFrame(&gfx);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(sprites.textureCount(), 1u);  // without a draw asking for it
  EXPECT_EQ(sprites.pendingCount(), 0u);
}

}  // namespace
}  // namespace wompel

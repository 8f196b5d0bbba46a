// The caches of the renderer stay bounded however long the game runs: text
// textures, open font sizes (and their file handles), sprite textures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/RenderTestSupport.h"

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

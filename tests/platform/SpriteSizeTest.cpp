// A sprite's natural size comes from its SVG's root tag (width and height, else
// the viewBox) without rasterising it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/present/SpriteCache.h"

namespace wompel {
namespace {

TEST(SpriteSize, ReadFromTheRootTagsWidthHeightOrViewBox) {
  struct Case {
    const char* name;
    const char* root;
    int w, h;  // 0: the root tag gives none (SDL_image decides; it must only not fail)
  } cases[] = {
      {"plain", R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">)", 120, 80},
      {"units_and_quotes", "<svg width='64px'\n height = \"32.4px\" viewBox=\"0 0 1 1\">", 64, 32},
      {"stroke_width_first", R"(<svg stroke-width="3" viewBox="0 0 200 100">)", 200, 100},
      {"viewbox_commas", R"(<svg viewBox="0,0,90,45">)", 90, 45},
      {"percent_falls_back", R"(<svg width="100%" height="100%" viewBox="0 0 30 20">)", 100, 100},
      {"no_size", R"(<svg xmlns="http://www.w3.org/2000/svg">)", 0, 0},
      {"unclosed_quote", R"(<svg width="50 height="40">)", 0, 0},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("sprite-size-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    std::ofstream(dir / (std::string(c.name) + ".svg")) << "<?xml version=\"1.0\"?>\n<!-- a comment -->\n"
                                                        << c.root << "<rect width=\"5\" height=\"5\"/></svg>\n";
  }
  SpriteCache sprites(dir.string(), [](const std::string&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpriteInfo* info = sprites.info(c.name);
    if (c.w == 0) continue;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->pixelWidth, c.w);
    EXPECT_EQ(info->pixelHeight, c.h);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel

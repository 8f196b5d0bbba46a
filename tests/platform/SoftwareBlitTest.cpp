// Pictures copied by the software renderer's own blit look as SDL's blend
// makes them (within 1 in a channel): opaque, clear, soft-edged, translucent
// and tinted pictures, clipped at the target's edges and by a clip rectangle.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/present/SoftwareBlit.h"

namespace wompel {
namespace {

constexpr int kW = 64, kH = 48;

// A picture whose alpha depends on the kind: every pixel opaque, all clear,
// or rings from opaque through soft to clear; colours vary everywhere.
std::vector<std::uint32_t> picture(int w, int h, const char* kind) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t a = 255;
      if (std::string_view(kind) == "clear") a = 0;
      if (std::string_view(kind) == "soft") {
        const int dx = x - w / 2, dy = y - h / 2, r2 = dx * dx + dy * dy, edge = (w / 3) * (w / 3);
        a = r2 < edge / 2 ? 255 : r2 > edge ? 0 : std::uint32_t(255 * (edge - r2) / (edge / 2));
      }
      const std::uint32_t r = (x * 37 + y * 11) & 255, g = (x * 5 + y * 23) & 255, b = (x * y * 7) & 255;
      px[static_cast<std::size_t>(y * w + x)] = a << 24 | r << 16 | g << 8 | b;
    }
  return px;
}

std::vector<std::uint32_t> background() {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(kW * kH));
  for (int i = 0; i < kW * kH; ++i) px[static_cast<std::size_t>(i)] = 0xFF000000u | std::uint32_t(i * 2654435761u) >> 8;
  return px;
}

TEST(SoftwareBlit, PicturesLookAsSdlBlendsThem) {
  const struct {
    const char* what;
    const char* kind;
    int w, h, x, y;
    std::uint8_t r, g, b, a;
    PixelSpan clip;
  } cases[] = {
      {"opaque", "opaque", 20, 16, 5, 7, 255, 255, 255, 255, {0, 0, kW, kH}},
      {"clear", "clear", 20, 16, 5, 7, 255, 255, 255, 255, {0, 0, kW, kH}},
      {"soft edges", "soft", 40, 30, 10, 8, 255, 255, 255, 255, {0, 0, kW, kH}},
      {"translucent", "soft", 40, 30, 10, 8, 255, 255, 255, 128, {0, 0, kW, kH}},
      {"translucent opaque picture", "opaque", 20, 16, 5, 7, 255, 255, 255, 77, {0, 0, kW, kH}},
      {"tinted text colour", "soft", 40, 30, 10, 8, 250, 210, 40, 255, {0, 0, kW, kH}},
      {"tinted and translucent", "soft", 40, 30, 10, 8, 90, 200, 255, 200, {0, 0, kW, kH}},
      {"past the top left", "soft", 40, 30, -13, -9, 255, 255, 255, 255, {0, 0, kW, kH}},
      {"past the bottom right", "soft", 40, 30, 40, 30, 255, 255, 255, 255, {0, 0, kW, kH}},
      {"inside a clip", "soft", 40, 30, 10, 8, 255, 255, 255, 255, {15, 12, 20, 9}},
      {"wholly outside", "opaque", 20, 16, kW + 3, 2, 255, 255, 255, 255, {0, 0, kW, kH}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint32_t> src = picture(c.w, c.h, c.kind);
    std::vector<std::uint32_t> ours = background(), sdls = background();

    // SDL: the same picture blended onto an XRGB surface, as its software renderer does.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), c.w, c.h, 32, c.w * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(sdls.data(), kW, kH, 32, kW * 4, SDL_PIXELFORMAT_RGB888);
    ASSERT_TRUE(s && d) << SDL_GetError();
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceColorMod(s, c.r, c.g, c.b);
    SDL_SetSurfaceAlphaMod(s, c.a);
    SDL_Rect clip{c.clip.x, c.clip.y, c.clip.w, c.clip.h};
    SDL_SetClipRect(d, &clip);
    SDL_Rect at{c.x, c.y, c.w, c.h};
    ASSERT_EQ(SDL_BlitSurface(s, nullptr, d, &at), 0) << SDL_GetError();
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);

    PixelRuns runs = PixelRuns::scan(src.data(), c.w, c.w, c.h, std::string_view(c.kind) == "opaque");
    blitPicture({ours.data(), kW, kW, kH}, c.clip, {src.data(), c.w, c.w, c.h, &runs}, c.x, c.y, c.r, c.g, c.b, c.a);

    int worst = 0, changed = 0;
    const std::vector<std::uint32_t> before = background();
    for (std::size_t i = 0; i < ours.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        const int o = int(ours[i] >> shift & 255), q = int(sdls[i] >> shift & 255);
        worst = std::max(worst, std::abs(o - q));
      }
      changed += (ours[i] & 0xFFFFFFu) != (before[i] & 0xFFFFFFu);
    }
    EXPECT_LE(worst, 1);
    if (std::string_view(c.kind) == "clear" || std::string_view(c.what) == "wholly outside") EXPECT_EQ(changed, 0);
    else EXPECT_GT(changed, 0);
  }
}

TEST(SoftwareBlit, RowsAreCutIntoClearOpaqueAndEdgeRuns) {
  // One row: 10 clear, 12 opaque, 2 soft, 9 clear, 3 opaque, 1 soft. Long clear
  // runs are skipped, long opaque ones copied, the short ones blended with their neighbours.
  std::vector<std::uint32_t> row;
  for (auto [n, alpha] : {std::pair{10, 0u}, {12, 255u}, {2, 128u}, {9, 0u}, {3, 255u}, {1, 7u}})
    row.insert(row.end(), static_cast<std::size_t>(n), alpha << 24 | 0x123456u);
  const int w = static_cast<int>(row.size());
  PixelRuns runs = PixelRuns::scan(row.data(), w, w, 1, false);
  std::vector<std::tuple<int, int, PixelRuns::Kind>> got;
  for (const PixelRuns::Run* r = runs.begin(0); r != runs.end(0); ++r) got.emplace_back(r->x, r->length, r->kind);
  using K = PixelRuns::Kind;
  EXPECT_EQ(got, (std::vector<std::tuple<int, int, K>>{{10, 12, K::Opaque}, {22, 2, K::Edge}, {33, 4, K::Edge}}));
  // A picture known to be opaque is one run a row, whatever its alpha bytes say (the output's own format).
  PixelRuns whole = PixelRuns::scan(row.data(), w, 5, 1, true);
  ASSERT_EQ(whole.end(0) - whole.begin(0), 1);
  EXPECT_EQ(whole.begin(0)->length, 5);
  EXPECT_EQ(whole.begin(0)->kind, K::Opaque);
}

}  // namespace
}  // namespace wompel

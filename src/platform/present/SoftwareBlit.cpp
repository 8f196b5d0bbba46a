#include "platform/present/SoftwareBlit.h"

#include <algorithm>
#include <cstring>

namespace wompel {

PixelRuns PixelRuns::scan(const std::uint32_t* pixels, int pitch, int width, int height, bool opaque) {
  PixelRuns out;
  out.rowStart_.reserve(static_cast<std::size_t>(height) + 1);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels + std::ptrdiff_t(y) * pitch;
    int x = 0;
    while (x < width) {
      const std::uint32_t a = opaque ? 255 : row[x] >> 24;
      const Kind kind = a == 0 ? Kind::Clear : a == 255 ? Kind::Opaque : Kind::Edge;
      int end = x + 1;
      if (opaque) {
        end = width;
      } else {
        for (; end < width; ++end) {
          const std::uint32_t b = row[end] >> 24;
          if ((b == 0 ? Kind::Clear : b == 255 ? Kind::Opaque : Kind::Edge) != kind) break;
        }
      }
      // A short run (inside a glyph, a soft outline) is blended with its
      // neighbours: the blend leaves clear pixels and copies opaque ones just as
      // well, and rows of anti-aliased text stay a few runs instead of dozens.
      const Kind kept = end - x < kShortRun && !opaque ? Kind::Edge : kind;
      std::vector<Run>& runs = out.runs_;
      const bool joins = runs.size() > out.rowStart_.back() && runs.back().kind == Kind::Edge && kept == Kind::Edge &&
                         runs.back().x + runs.back().length == x;
      if (joins) runs.back().length = static_cast<std::uint16_t>(runs.back().length + (end - x));
      else if (kept != Kind::Clear) runs.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(end - x), kept});
      x = end;
    }
    out.rowStart_.push_back(static_cast<std::uint32_t>(out.runs_.size()));
  }
  return out;
}

namespace {

// The arithmetic follows SDL's own blends, so a picture looks the same
// whichever of the two draws it (both truncate; exact rounding differed from
// SDL by up to 3 in a channel at glyph edges).

// An edge pixel over the target, as SDL's per-pixel alpha blit computes it:
// s * a / 256 + d * (255 - a) / 256, each truncated, red and blue in one
// multiply. T is one pixel or a vector of them (the same operations per lane).
// Like SDL, a clear pixel leaves the target and an opaque one is copied (the
// formula alone would take one off either): the masks pick them without a branch.
template <class T>
inline T blendOver(T d, T s) {
  const T a = s >> 24, inva = 255 - a;
  const T rb = (((s & 0xFF00FFu) * a >> 8) & 0xFF00FFu) + (((d & 0xFF00FFu) * inva >> 8) & 0xFF00FFu);
  const T g = (((s & 0x00FF00u) * a >> 8) & 0x00FF00u) + (((d & 0x00FF00u) * inva >> 8) & 0x00FF00u);
  const T opaque = 0u - ((a + 1) >> 8), clear = 0u - ((256u - a) >> 8);  // all ones where a is 255, 0
  const T blended = (rb | g) & ~opaque & ~clear;
  return (d & 0xFF000000u) | blended | (s & 0x00FFFFFFu & opaque) | (d & 0x00FFFFFFu & clear);
}

// Eight pixels at once: two SSE2 registers, or one AVX2 register in that clone,
// whatever the optimiser's settings (a plain loop is vectorised only from -O2).
using Pixels8 = std::uint32_t __attribute__((vector_size(32)));

// A modulated pixel over the target, as SDL's general blit computes it: the
// colour and alpha modulated, the colour premultiplied, then blended.
inline std::uint32_t blendModulatedPixel(std::uint32_t d, std::uint32_t p, std::uint32_t mr, std::uint32_t mg,
                                         std::uint32_t mb, std::uint32_t ma, std::uint32_t pa) {
  const std::uint32_t a = pa * ma / 255;
  std::uint32_t r = ((p >> 16) & 0xFFu) * mr / 255, g = ((p >> 8) & 0xFFu) * mg / 255, b = (p & 0xFFu) * mb / 255;
  if (a < 255) {
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
  }
  const std::uint32_t inva = 255 - a;
  r += inva * ((d >> 16) & 0xFFu) / 255;
  g += inva * ((d >> 8) & 0xFFu) / 255;
  b += inva * (d & 0xFFu) / 255;
  return (d & 0xFF000000u) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define WOMPEL_BLIT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WOMPEL_BLIT_CLONES
#endif

// `op` over n pixels of the target and the picture, eight at a time and then one by one.
template <class Op>
inline void eachPixel(std::uint32_t* d, const std::uint32_t* s, int n, Op op) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Pixels8 dv, sv;
    std::memcpy(&dv, d + i, sizeof dv);
    std::memcpy(&sv, s + i, sizeof sv);
    dv = op(dv, sv);
    std::memcpy(d + i, &dv, sizeof dv);
  }
  for (; i < n; ++i) d[i] = op(d[i], s[i]);
}

// Edge pixels without modulation: each by its own alpha.
WOMPEL_BLIT_CLONES void blendEdge(std::uint32_t* d, const std::uint32_t* s, int n) {
  eachPixel(d, s, n, [](auto dv, auto sv) { return blendOver(dv, sv); });
}

// Opaque pixels: the colours copied, the target's alpha byte kept.
WOMPEL_BLIT_CLONES void copyOpaque(std::uint32_t* d, const std::uint32_t* s, int n) {
  eachPixel(d, s, n, [](auto dv, auto sv) { return (dv & 0xFF000000u) | (sv & 0x00FFFFFFu); });
}

// Any pixels with colour and alpha modulation (a translucent or tinted sprite, a coloured text).
WOMPEL_BLIT_CLONES void blendModulated(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t mr,
                                       std::uint32_t mg, std::uint32_t mb, std::uint32_t ma, bool opaqueSource) {
  for (int i = 0; i < n; ++i)
    d[i] = blendModulatedPixel(d[i], s[i], mr, mg, mb, ma, opaqueSource ? 255u : s[i] >> 24);
}

}  // namespace

void blitPicture(const PixelTarget& t, PixelSpan clip, const BlitSource& src, int x, int y, std::uint8_t r,
                 std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (!t.pixels || !src.pixels || !src.runs || a == 0) return;
  const int cx0 = std::max({0, clip.x, x}), cy0 = std::max({0, clip.y, y});
  const int cx1 = std::min({t.width, clip.x + clip.w, x + src.width});
  const int cy1 = std::min({t.height, clip.y + clip.h, y + std::min(src.height, src.runs->height())});
  if (cx1 <= cx0 || cy1 <= cy0) return;
  const bool plain = r == 255 && g == 255 && b == 255 && a == 255;
  for (int ty = cy0; ty < cy1; ++ty) {
    const int sy = ty - y;
    std::uint32_t* drow = t.pixels + std::ptrdiff_t(ty) * t.pitch;
    const std::uint32_t* srow = src.pixels + std::ptrdiff_t(sy) * src.pitch;
    for (const PixelRuns::Run* run = src.runs->begin(sy), *end = src.runs->end(sy); run != end; ++run) {
      // The run's columns in the target, clipped.
      const int rx0 = std::max(cx0, x + run->x), rx1 = std::min(cx1, x + run->x + run->length);
      if (rx1 <= rx0) continue;
      std::uint32_t* d = drow + rx0;
      const std::uint32_t* s = srow + (rx0 - x);
      const int n = rx1 - rx0;
      if (!plain) {
        blendModulated(d, s, n, r, g, b, a, run->kind == PixelRuns::Kind::Opaque);
      } else if (run->kind == PixelRuns::Kind::Opaque) {
        copyOpaque(d, s, n);
      } else {
        blendEdge(d, s, n);
      }
    }
  }
}

}  // namespace wompel

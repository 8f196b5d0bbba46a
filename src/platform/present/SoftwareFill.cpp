#include "platform/present/SoftwareFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wompel {

void appendConvexSpans(const Vec2* pts, int n, int width, int height, std::vector<PixelSpan>& out) {
  if (n < 3) return;
  float top = pts[0].y, bottom = pts[0].y;
  for (int i = 1; i < n; ++i) top = std::min(top, pts[i].y), bottom = std::max(bottom, pts[i].y);
  // Row `row` is covered where its centre line row + 0.5 runs inside.
  const int r0 = std::max(0, static_cast<int>(std::ceil(top - 0.5f)));
  const int r1 = std::min(height, static_cast<int>(std::ceil(bottom - 0.5f)));
  if (r1 <= r0) return;
  struct Edge {
    float y0, y1, x0, slope;  // y0 < y1; x at y is x0 + (y - y0) * slope
  };
  thread_local std::vector<Edge> edges;
  edges.clear();
  for (int i = 0; i < n; ++i) {
    Vec2 p = pts[i], q = pts[(i + 1) % n];
    if (p.y == q.y) continue;  // level: no centre line crosses it
    if (q.y < p.y) std::swap(p, q);
    edges.push_back({p.y, q.y, p.x, (q.x - p.x) / (q.y - p.y)});
  }
  const std::size_t first = out.size();
  for (int row = r0; row < r1; ++row) {
    const float y = float(row) + 0.5f;
    float x0 = 1e30f, x1 = -1e30f;
    for (const Edge& e : edges) {
      if (y < e.y0 || y >= e.y1) continue;  // the centre line does not cross this edge
      const float x = e.x0 + (y - e.y0) * e.slope;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
    // Where the edges crossing this row are upright, every row down to the
    // next corner has the same extent (the ground below its surface line).
    int rows = 1;
    bool upright = true;
    int bandEnd = r1;
    for (const Edge& e : edges) {
      if (y >= e.y0 && y < e.y1) {
        upright = upright && e.slope == 0;
        bandEnd = std::min(bandEnd, static_cast<int>(std::ceil(e.y1 - 0.5f)));
      } else if (e.y0 > y) {
        bandEnd = std::min(bandEnd, static_cast<int>(std::ceil(e.y0 - 0.5f)));
      }
    }
    if (upright && bandEnd > row + 1) rows = bandEnd - row;
    const int c0 = std::max(0, static_cast<int>(std::ceil(x0 - 0.5f)));
    const int c1 = std::min(width, static_cast<int>(std::ceil(x1 - 0.5f)));
    if (c1 > c0) {
      PixelSpan* last = out.size() > first ? &out.back() : nullptr;
      if (last && last->x == c0 && last->w == c1 - c0 && last->y + last->h == row) last->h += rows;
      else out.push_back({c0, row, c1 - c0, rows});
    }
    row += rows - 1;
  }
}

namespace {
// Four pixels at a time (GCC and Clang vector types: SSE2 / NEON, no flags needed).
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

void fillRow(std::uint32_t* p, int n, std::uint32_t color) {
  const Pixels4 four = {color, color, color, color};
  int i = 0;
  for (; i + 4 <= n; i += 4) std::memcpy(p + i, &four, sizeof four);
  for (; i < n; ++i) p[i] = color;
}

// The blend of one pixel with a colour premultiplied by its alpha: red and
// blue share one multiply, green another; with t = x + 128 (folded into the
// colour), (t + (t >> 8)) >> 8 is x / 255 rounded.
template <class T>
inline T blendPixels(T d, std::uint32_t srcRB, std::uint32_t srcG, std::uint32_t inva) {
  T rb = (d & 0xFF00FFu) * inva + srcRB;
  T g = (d & 0x00FF00u) * inva + srcG;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  g = ((g + ((g >> 8) & 0x00FF00u)) >> 8) & 0x00FF00u;
  return (d & 0xFF000000u) | rb | g;
}

// SSE2 has no 32-bit multiply of four lanes; with AVX2's a full-screen dim
// takes a quarter of the time (1.6 -> 0.46 ms at 1280x720). The choice is made
// once, at load, by the processor the game runs on.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define WOMPEL_BLEND_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WOMPEL_BLEND_CLONES
#endif

WOMPEL_BLEND_CLONES void blendRow(std::uint32_t* p, int n, std::uint32_t srcRB, std::uint32_t srcG,
                                  std::uint32_t inva) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Pixels4 d;
    std::memcpy(&d, p + i, sizeof d);
    d = blendPixels(d, srcRB, srcG, inva);
    std::memcpy(p + i, &d, sizeof d);
  }
  for (; i < n; ++i) p[i] = blendPixels(p[i], srcRB, srcG, inva);
}
}  // namespace

void fillSpans(const PixelTarget& t, PixelSpan clip, const std::vector<PixelSpan>& spans, std::uint8_t r,
               std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0 || !t.pixels) return;
  const int cx0 = std::max(0, clip.x), cy0 = std::max(0, clip.y);
  const int cx1 = std::min(t.width, clip.x + clip.w), cy1 = std::min(t.height, clip.y + clip.h);
  const std::uint32_t color = 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
  const std::uint32_t inva = 255u - a;
  // Premultiplied, with the rounding of the division by 255 folded in.
  const std::uint32_t srcRB = (color & 0xFF00FFu) * a + 0x800080u, srcG = (color & 0x00FF00u) * a + 0x008000u;
  for (const PixelSpan& s : spans) {
    const int x0 = std::max(s.x, cx0), x1 = std::min(s.x + s.w, cx1);
    const int y0 = std::max(s.y, cy0), y1 = std::min(s.y + s.h, cy1);
    if (x1 <= x0 || y1 <= y0) continue;
    for (int y = y0; y < y1; ++y) {
      std::uint32_t* row = t.pixels + std::ptrdiff_t(y) * t.pitch;
      if (a == 255) fillRow(row + x0, x1 - x0, color);
      else blendRow(row + x0, x1 - x0, srcRB, srcG, inva);
    }
  }
}

}  // namespace wompel

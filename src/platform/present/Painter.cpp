/*
 * Turns shapes, strokes and pictures given in bottom-left screen pixels into Gfx calls in top-left
 * pixels. Each path flips y exactly once: points go through sdl(), rectangles are flipped by their
 * top edge. Strokes end in fillTriangles and turned quads in fillCorners, which take unflipped
 * points and convert them themselves.
 */
#include "platform/present/Painter.h"

#include <algorithm>
#include <cmath>

#include "platform/present/Geometry.h"

namespace wompel {

// Vertices keep the order of pts, so the triangle indices carry over unchanged and must stay below
// pts.size().
void Painter::fillTriangles(const std::vector<Vec2>& pts, const std::vector<std::uint32_t>& tris, Color c) {
  if (!drawing() || tris.empty() || c.a <= 0) return;
  verts_.clear();
  idx_.clear();
  for (const Vec2& p : pts) verts_.push_back({sdl(p), c, {0, 0}});
  for (std::uint32_t i : tris) idx_.push_back(static_cast<int>(i));
  gfx_->geometry(verts_.data(), int(verts_.size()), idx_.data(), int(idx_.size()));
}

void Painter::fillCorners(const Vec2 q[4], Color c) {
  if (!drawing() || c.a <= 0) return;
  GfxVertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = {sdl(q[i]), c, {0, 0}};
  static const int idx[6] = {0, 1, 2, 0, 2, 3};
  gfx_->geometry(v, 4, idx, 6);
}

void Painter::fillQuad(Vec2 center, Vec2 size, float angleDeg, Color c) {
  if (!drawing() || c.a <= 0) return;
  if (angleDeg == 0) {
    // Flips the top edge: in a window 720 high, centre y 100 and height 40 give 720 - 100 - 20 =
    // 600.
    gfx_->fillRect({center.x - size.x / 2, float(height()) - center.y - size.y / 2, size.x, size.y}, c);
    return;
  }
  // hx and hy are the turned half-axes; their sums and differences give the corners in order, as
  // fillCorners' split along corners 0 and 2 needs.
  float a = angleDeg * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
  Vec2 hx{cs * size.x / 2, sn * size.x / 2}, hy{-sn * size.y / 2, cs * size.y / 2};
  Vec2 q[4] = {center - hx - hy, center + hx - hy, center + hx + hy, center - hx + hy};
  fillCorners(q, c);
}

void Painter::fillCircle(Vec2 center, float r, Color c) {
  if (!drawing() || c.a <= 0 || r <= 0) return;
  // More corners for a larger radius: 10 gives the minimum of 12, 50 gives 40, and from 80 on it
  // stays at 64.
  int segs = std::clamp(static_cast<int>(r * 0.8f), 12, 64);
  thread_local std::vector<Vec2> rim;
  rim.clear();
  for (int i = 0; i < segs; ++i) {
    float a = 2 * kPi * float(i) / float(segs);
    rim.push_back(sdl(center + Vec2{std::cos(a) * r, std::sin(a) * r}));
  }
  gfx_->fillConvex(rim.data(), segs, c);
}

void Painter::stroke(const std::vector<Vec2>& pts, bool closed, float width, Color c) {
  if (!drawing() || c.a <= 0 || width <= 0) return;
  std::vector<Vec2> v;
  std::vector<std::uint32_t> i;
  geom::strokePolyline(pts, closed, width, v, i);
  fillTriangles(v, i, c);
}

void Painter::texture(const GfxTexture& tex, Vec2 center, Vec2 size, float angleDeg, bool flipX, bool flipY,
                      Color tint, const Rect* src) {
  if (!drawing() || tint.a <= 0) return;
  // Negative sizes mirror, like a negative scale does.
  if (size.x < 0) {
    size.x = -size.x;
    flipX = !flipX;
  }
  if (size.y < 0) {
    size.y = -size.y;
    flipY = !flipY;
  }
  Rect dst{center.x - size.x / 2, float(height()) - center.y - size.y / 2, size.x, size.y};
  // Gfx turns clockwise and the Painter counter-clockwise, hence the negated angle.
  gfx_->drawTexture(tex, src, dst, -angleDeg, flipX, flipY, tint);
}

void Painter::clip(const Rect* r) {
  if (!gfx_) return;  // clips are kept while hidden, so a later visible draw is clipped right
  if (!r) {
    gfx_->setClip(std::nullopt);
    return;
  }
  gfx_->setClip(Rect{r->x, float(height()) - r->y - r->height, r->width, r->height});
}

}  // namespace wompel

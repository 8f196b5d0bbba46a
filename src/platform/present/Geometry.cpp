/*
 * Turns point lists into triangles for drawing, and measures or cuts polylines. Filling first
 * brings the corners into counter-clockwise order, then clips ears with the turn and containment
 * tests below. Strokes become separate quads that overlap at the joints, and cutting a line starts
 * from its measured length. Nothing is kept between calls.
 */
#include "platform/present/Geometry.h"

#include <algorithm>
#include <cmath>

namespace wompel::geom {

namespace {
// Twice the signed area of triangle o, a, b: positive for a counter-clockwise turn (y up), zero
// when the points lie on a line.
float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// A point on an edge counts as inside, since a zero is neither sign; a corner touching the
// candidate triangle therefore blocks the ear.
bool inTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  bool neg = d1 < 0 || d2 < 0 || d3 < 0;
  bool pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}
}  // namespace

std::vector<std::uint32_t> triangulate(const std::vector<Vec2>& pts) {
  std::vector<std::uint32_t> out;
  const std::size_t n = pts.size();
  if (n < 3) return out;
  float area = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2& a = pts[i];
    const Vec2& b = pts[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  std::vector<std::uint32_t> idx(n);
  // A negative sum means clockwise, so the order is reversed; the indices still refer to the
  // caller's points.
  for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<std::uint32_t>(area >= 0 ? i : n - 1 - i);
  out.reserve((n - 2) * 3);
  // Counter-clockwise now. Each pass removes one ear; a pass without one means
  // the rest is degenerate, so it is fanned out rather than looped on.
  while (idx.size() > 3) {
    bool clipped = false;
    const std::size_t m = idx.size();
    for (std::size_t i = 0; i < m; ++i) {
      std::uint32_t ia = idx[(i + m - 1) % m], ib = idx[i], ic = idx[(i + 1) % m];
      Vec2 a = pts[ia], b = pts[ib], c = pts[ic];
      if (cross(a, b, c) <= 0) continue;
      bool ear = true;
      for (std::size_t j = 0; j < m && ear; ++j) {
        std::uint32_t k = idx[j];
        if (k == ia || k == ib || k == ic) continue;
        if (inTriangle(pts[k], a, b, c)) ear = false;
      }
      if (!ear) continue;
      out.insert(out.end(), {ia, ib, ic});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) {
      // k remaining corners give k - 2 triangles, so the total is still the n - 2 reserved above.
      for (std::size_t i = 1; i + 1 < idx.size(); ++i) out.insert(out.end(), {idx[0], idx[i], idx[i + 1]});
      return out;
    }
  }
  out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}

void strokePolyline(const std::vector<Vec2>& pts, bool closed, float width, std::vector<Vec2>& verts,
                    std::vector<std::uint32_t>& indices) {
  const std::size_t n = pts.size();
  if (n < 2 || width <= 0) return;
  const float h = width * 0.5f;
  const std::size_t segs = closed ? n : n - 1;
  for (std::size_t i = 0; i < segs; ++i) {
    Vec2 a = pts[i], b = pts[(i + 1) % n];
    Vec2 d = b - a;
    float len = d.length();
    // Equal points give no direction, and dividing by their zero length would put NaN in the
    // corners.
    if (len <= 1e-6f) continue;
    Vec2 nrm{-d.y / len * h, d.x / len * h};
    // Extend each segment by half the width so the joints have no gaps.
    Vec2 ext = d / len * h;
    a -= ext;
    b += ext;
    // verts may already hold earlier shapes, so the indices start after them.
    auto base = static_cast<std::uint32_t>(verts.size());
    verts.insert(verts.end(), {a + nrm, b + nrm, b - nrm, a - nrm});
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

float polylineLength(const std::vector<Vec2>& pts) {
  float len = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) len += (pts[i] - pts[i - 1]).length();
  return len;
}

std::vector<Vec2> partialPolyline(const std::vector<Vec2>& pts, float fraction) {
  if (fraction >= 1 || pts.size() < 2) return pts;
  std::vector<Vec2> out;
  if (fraction <= 0) return out;
  float remaining = polylineLength(pts) * fraction;
  out.push_back(pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) {
    float seg = (pts[i] - pts[i - 1]).length();
    // For (0,0), (4,0), (4,4) at 0.75, remaining starts at 6; the first segment leaves 2, so the
    // cut falls at (4,2).
    if (seg >= remaining) {
      if (seg > 0) out.push_back(pts[i - 1] + (pts[i] - pts[i - 1]) * (remaining / seg));
      return out;
    }
    remaining -= seg;
    out.push_back(pts[i]);
  }
  return out;
}

Rect bounds(const std::vector<Vec2>& pts) {
  if (pts.empty()) return {};
  // Starting from the first point instead of zero keeps the origin from stretching the box.
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (const Vec2& p : pts) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace wompel::geom

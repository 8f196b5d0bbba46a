/*
 * Turns raw outlines into pieces Box2D accepts. convexParts cleans the points, drops straight
 * corners, turns the outline counter-clockwise and returns it whole if it is already convex and
 * small enough. Otherwise it cuts off triangles one by one, and mergeConvex joins them again up to
 * the corner limit. The order matters, because the later tests count a left turn as positive.
 */
#include "platform/physics/PhysicsGeometry.h"

#include <algorithm>
#include <cmath>

namespace wompel::geometry {

namespace {

constexpr float kMinArea = 1e-5f;

// Twice the signed area of the triangle, positive for a left turn: (0, 0), (1, 0), (0, 1) gives 1.
float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool isConvexCcw(const std::vector<Vec2>& p) {
  size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    // A straight corner gives 0 and fails too, which is why convexParts removes those first.
    if (cross(p[i], p[(i + 1) % n], p[(i + 2) % n]) <= 0) return false;
  }
  return true;
}

bool insideTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  // Needs a, b, c counter-clockwise; a point on an edge counts as inside.
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Joins neighbouring triangles of the ear clipping while the result stays convex.
std::vector<std::vector<Vec2>> mergeConvex(std::vector<std::vector<Vec2>> parts) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < parts.size() && !merged; ++i) {
      for (size_t j = i + 1; j < parts.size() && !merged; ++j) {
        auto& a = parts[i];
        auto& b = parts[j];
        // The ends of the shared edge are counted once: two triangles give 3 + 3 - 2 = 4 corners.
        if (a.size() + b.size() - 2 > static_cast<size_t>(kMaxPolygonVertices)) continue;
        // A shared edge runs a[k]->a[k+1] in a and the other way in b.
        for (size_t k = 0; k < a.size() && !merged; ++k) {
          Vec2 p = a[k], q = a[(k + 1) % a.size()];
          for (size_t m = 0; m < b.size(); ++m) {
            if (!(b[m] == q && b[(m + 1) % b.size()] == p)) continue;
            std::vector<Vec2> joined;
            // Takes a up to p, then b's corners after p round to the one before q, then a from q
            // on, so the winding is kept.
            for (size_t t = 0; t <= k; ++t) joined.push_back(a[t]);
            for (size_t t = 2; t < b.size(); ++t) joined.push_back(b[(m + t) % b.size()]);
            for (size_t t = k + 1; t < a.size(); ++t) joined.push_back(a[t]);
            if (isConvexCcw(joined)) {
              a = std::move(joined);
              parts.erase(parts.begin() + static_cast<long>(j));
              // The flag ends the inner loops, since the erase has shifted the parts from j on;
              // the search then starts over.
              merged = true;
            }
            break;
          }
        }
      }
    }
  }
  return parts;
}

}  // namespace

std::vector<Vec2> cleanChain(const std::vector<Vec2>& points) {
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (Vec2 p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    // Measured from the last kept point: with x at 0, 0.006 and 0.012, the second is dropped and
    // the third stays.
    if (!out.empty() && (p - out.back()).length() < kMinPointDistance) continue;
    out.push_back(p);
  }
  return out;
}

float signedArea(const std::vector<Vec2>& p) {
  double a = 0;
  for (size_t i = 0, n = p.size(); i < n; ++i) {
    Vec2 u = p[i], v = p[(i + 1) % n];
    // Summed in double, because far from the origin large products nearly cancel.
    a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
  }
  return static_cast<float>(a * 0.5);
}

std::vector<std::vector<Vec2>> convexParts(const std::vector<Vec2>& points, std::string* problem) {
  auto fail = [&](const char* why) {
    if (problem) *problem = why;
    return std::vector<std::vector<Vec2>>{};
  };
  std::vector<Vec2> p = cleanChain(points);
  while (p.size() > 1 && (p.front() - p.back()).length() < kMinPointDistance) p.pop_back();
  // Drop corners on a straight line; they add nothing and upset the convexity test.
  for (size_t i = 0; p.size() >= 3 && i < p.size();) {
    size_t n = p.size();
    Vec2 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
    if (std::fabs(cross(a, b, c)) <= 1e-7f * std::max(1.0f, (c - a).length())) {
      p.erase(p.begin() + static_cast<long>(i));
      // Removing a corner changes the angles at its neighbours, so the check starts over.
      i = 0;
    } else {
      ++i;
    }
  }
  if (p.size() < 3) return fail("fewer than 3 distinct points");
  float area = signedArea(p);
  if (std::fabs(area) < kMinArea) return fail("the shape has no area");
  if (area < 0) std::reverse(p.begin(), p.end());
  if (isConvexCcw(p) && p.size() <= static_cast<size_t>(kMaxPolygonVertices)) return {p};

  // Ear clipping, then merging back into convex parts.
  std::vector<std::vector<Vec2>> tris;
  std::vector<Vec2> rest = p;
  size_t guard = 0;
  while (rest.size() > 3 && guard < rest.size() * rest.size() + 16) {
    ++guard;
    size_t n = rest.size();
    bool clipped = false;
    for (size_t i = 0; i < n; ++i) {
      Vec2 a = rest[(i + n - 1) % n], b = rest[i], c = rest[(i + 1) % n];
      if (cross(a, b, c) <= 0) continue;
      bool empty = true;
      for (size_t k = 0; k < n && empty; ++k) {
        if (k == i || k == (i + 1) % n || k == (i + n - 1) % n) continue;
        // With another corner inside or on its edge, the triangle may reach outside the outline,
        // so it is not cut off here.
        if (insideTriangle(rest[k], a, b, c)) empty = false;
      }
      if (!empty) continue;
      tris.push_back({a, b, c});
      rest.erase(rest.begin() + static_cast<long>(i));
      clipped = true;
      break;
    }
    if (!clipped) {
      // The pieces found so far are still used, so a caller can get both parts and a problem text.
      if (problem) *problem = "the outline crosses itself; part of it is left out";
      break;
    }
  }
  if (rest.size() == 3 && cross(rest[0], rest[1], rest[2]) > 0) tris.push_back(rest);
  std::vector<std::vector<Vec2>> parts;
  for (auto& t : tris) {
    if (std::fabs(signedArea(t)) >= kMinArea) parts.push_back(t);
  }
  if (parts.empty()) return fail("the outline could not be split into convex parts");
  return mergeConvex(std::move(parts));
}

}  // namespace wompel::geometry

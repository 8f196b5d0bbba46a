/*
 * Turns sprite and shape objects into world bounds for the render system's index and into
 * screen-space paint calls. Enabling a renderer registers it there and disabling takes it out
 * again. The index stores what bounds() returned and asks boundsInputsChanged() from time to time
 * whether a field behind it differs, as object moves reach it by another way. Drawing maps local
 * points to world through the transform, then to pixels through the camera's view.
 */
#include "platform/present/Renderers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Engine.h"
#include "platform/present/Geometry.h"
#include "platform/present/Layout.h"
#include "platform/present/Painter.h"
#include "platform/present/RenderSystem.h"

namespace wompel {

namespace {
// World placement of an object as a 2D affine map: world = o + ex*x + ey*y.
struct Affine {
  Vec2 o, ex, ey;
  // Three transformed points fix the whole map; z is dropped. An unturned object at (3, 1) with
  // scale 2 gives o = (3, 1), ex = (2, 0), ey = (0, 2), so local (1, 1) lands on (5, 3).
  explicit Affine(const Transform& t) {
    Vec3 a = t.transformPoint({0, 0, 0});
    o = a.xy();
    ex = t.transformPoint({1, 0, 0}).xy() - o;
    ey = t.transformPoint({0, 1, 0}).xy() - o;
  }
  Vec2 operator()(Vec2 p) const { return o + ex * p.x + ey * p.y; }
};

// All four corners are needed because a turned rectangle reaches further: a 2 × 2 square at 45°
// has bounds about 2.83 wide.
Rect boundsOfCorners(const Affine& a, Rect local) {
  Vec2 c[4] = {a({local.x, local.y}), a({local.x + local.width, local.y}),
               a({local.x + local.width, local.y + local.height}), a({local.x, local.y + local.height})};
  return geom::bounds({c[0], c[1], c[2], c[3]});
}

float pixelsFor(const OrthoView& view, const Affine& a, float worldWidth) {
  float scale = std::sqrt(std::abs(a.ex.x * a.ey.y - a.ex.y * a.ey.x));
  return worldWidth * scale * view.pixelsPerUnit();
}
}  // namespace

void Renderer::onEnable() {
  if (auto* r = engine().system<RenderSystem>()) r->addRenderer(this);
}
// No invisible report is sent from here; removeRenderer also drops the renderer from the visible
// list.
void Renderer::onDisable() {
  visible_ = false;
  if (auto* r = engine().system<RenderSystem>()) r->removeRenderer(this);
}

// The override needs both sides positive: (2, 0) falls back to the picture's own size. Without a
// known picture the size is zero.
Vec2 SpriteRenderer::spriteSize() const {
  if (size.x > 0 && size.y > 0) return size;
  auto* rs = engine().system<RenderSystem>();
  if (!rs || sprite.empty()) return {0, 0};
  const SpriteInfo* info = rs->sprites().info(sprite);
  return info ? info->size : Vec2{0, 0};
}

// Callers rely on this order: 0 to 1 is the width edge, 0 to 3 the height edge. Size 2 × 4 with
// pivot (0.5, 0) spans x -1 to 1 and y 0 to 4.
void SpriteRenderer::corners(Vec2 out[4]) const {
  Vec2 s = spriteSize();
  Vec2 pv{0.5f, 0.5f};
  if (auto* rs = engine().system<RenderSystem>(); rs && !sprite.empty())
    if (const SpriteInfo* info = rs->sprites().info(sprite)) pv = info->pivot;
  Affine a(transform());
  float x0 = -pv.x * s.x, y0 = -pv.y * s.y;
  out[0] = a({x0, y0});
  out[1] = a({x0 + s.x, y0});
  out[2] = a({x0 + s.x, y0 + s.y});
  out[3] = a({x0, y0 + s.y});
}

// Answers true once per change, since it stores the new values; the caller must then re-index.
bool SpriteRenderer::boundsInputsChanged() {
  if (boundsSprite_ == sprite && boundsSize_ == size) return false;
  boundsSprite_ = sprite;
  boundsSize_ = size;
  return true;
}

Rect SpriteRenderer::bounds() const {
  Vec2 c[4];
  corners(c);
  return geom::bounds({c[0], c[1], c[2], c[3]});
}

void SpriteRenderer::draw(Painter& painter, RenderSystem& rs, const OrthoView& view) {
  if (sprite.empty() || color.a <= 0 || !painter.gfx()) return;
  Vec2 w[4];
  corners(w);
  Vec2 s[4];
  for (int i = 0; i < 4; ++i) s[i] = view.worldToScreen(w[i]);
  Vec2 ux = s[1] - s[0], uy = s[3] - s[0];
  float width = ux.length(), height = uy.length();
  if (width < 0.5f || height < 0.5f) return;
  TexturePtr tex = rs.sprites().texture(*painter.gfx(), sprite, Vec2{width, height});
  if (!tex) return;
  bool fx = flipX, fy = flipY;
  // A mirrored transform shows as a 180° turn plus a vertical flip.
  if (ux.x * uy.y - ux.y * uy.x < 0) fy = !fy;
  float angle = std::atan2(ux.y, ux.x) * kRad2Deg;
  // The midpoint of opposite corners is the picture's centre, so the pivot is already accounted
  // for.
  painter.texture(*tex, (s[0] + s[2]) * 0.5f, {width, height}, angle, fx, fy, color);
}

void SpriteRenderer::prefetch(RenderSystem& rs, const OrthoView& view) {
  if (sprite.empty() || color.a <= 0) return;
  Vec2 w[4];
  corners(w);
  float height = (view.worldToScreen(w[3]) - view.worldToScreen(w[0])).length();
  if (height >= 0.5f) rs.sprites().prefetch(sprite, height);
}

// 48 divides by four, so points 0, 12, 24 and 36 lie on the axes and the bounds reach the full
// radius.
std::vector<Vec2> ShapeRenderer::localOutline() const {
  switch (shape) {
    case ShapeKind::Circle: {
      std::vector<Vec2> out;
      for (int i = 0; i < 48; ++i) {
        float a = 2 * kPi * float(i) / 48.0f;
        out.push_back({std::cos(a) * radius, std::sin(a) * radius});
      }
      return out;
    }
    case ShapeKind::Box:
      return {{-size.x / 2, -size.y / 2}, {size.x / 2, -size.y / 2}, {size.x / 2, size.y / 2}, {-size.x / 2, size.y / 2}};
    default:
      return points;
  }
}

// Colours and reveal are left out because bounds() does not read them.
bool ShapeRenderer::boundsInputsChanged() {
  BoundsInputs& b = boundsInputs_;
  // A level's ground has thousands of points: compared as bytes.
  bool samePoints = b.points.size() == points.size() &&
                    (points.empty() || std::memcmp(b.points.data(), points.data(), points.size() * sizeof(Vec2)) == 0);
  if (samePoints && b.shape == shape && b.thickness == thickness && b.radius == radius &&
      b.outlineWidth == outlineWidth && b.size == size)
    return false;
  b.shape = shape;
  if (!samePoints) b.points = points;
  b.thickness = thickness;
  b.radius = radius;
  b.outlineWidth = outlineWidth;
  b.size = size;
  return true;
}

Rect ShapeRenderer::bounds() const {
  Rect local = geom::bounds(shape == ShapeKind::Circle || shape == ShapeKind::Box ? localOutline() : points);
  if (shape == ShapeKind::Strip) {
    // The strip hangs below its surface: y 0 to 2 with thickness 3 becomes y -3, height 5, with
    // the top unmoved.
    local.y -= thickness;
    local.height += thickness;
  }
  // Half the outline lies outside the edge. It is added in local units, so it scales with the
  // object.
  float grow = outlineWidth * 0.5f;
  local = {local.x - grow, local.y - grow, local.width + 2 * grow, local.height + 2 * grow};
  return boundsOfCorners(Affine(transform()), local);
}

void ShapeRenderer::draw(Painter& painter, RenderSystem&, const OrthoView& view) {
  if (!painter.gfx()) return;
  Affine a(transform());
  auto toScreen = [&](Vec2 p) { return view.worldToScreen(a(p)); };
  const float outlinePx = pixelsFor(view, a, outlineWidth);
  std::vector<Vec2> scr;
  switch (shape) {
    case ShapeKind::Strip: {
      if (points.size() < 2) return;
      // Only the segments inside the view are built: a level's ground has thousands of points.
      Rect vis = view.worldRect();
      // Each segment's two halves one after the other, over the diagonal from its
      // first surface point: the software fill takes such a pair as one quad.
      std::vector<std::uint32_t> tris;
      std::vector<Vec2> surface;
      // Ends the current run of surface points, so the outline never bridges segments skipped as
      // out of view.
      auto flush = [&] {
        if (outlinePx > 0 && surface.size() >= 2) painter.stroke(surface, false, outlinePx, outlineColor);
        surface.clear();
      };
      for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        Vec2 w0 = a(points[i]), w1 = a(points[i + 1]);
        // Only x is tested, and a segment spanning the whole view is kept.
        if (std::max(w0.x, w1.x) < vis.x || std::min(w0.x, w1.x) > vis.x + vis.width) {
          flush();
          continue;
        }
        Vec2 p0 = view.worldToScreen(w0), p1 = view.worldToScreen(w1);
        Vec2 q0 = toScreen(points[i] - Vec2{0, thickness}), q1 = toScreen(points[i + 1] - Vec2{0, thickness});
        // Segments share no vertices: the third one built has base 8 and triangles 8, 9, 10 and 8,
        // 10, 11.
        auto base = static_cast<std::uint32_t>(scr.size());
        scr.insert(scr.end(), {p0, p1, q1, q0});
        tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        if (surface.empty()) surface.push_back(p0);
        surface.push_back(p1);
      }
      painter.fillTriangles(scr, tris, color);
      // The last run has no gap after it to end it.
      flush();
      return;
    }
    case ShapeKind::Line: {
      std::vector<Vec2> part = geom::partialPolyline(points, clampf(reveal, 0, 1));
      for (Vec2 p : part) scr.push_back(toScreen(p));
      // A line takes its width from the outline but its colour from the fill; without an outline
      // width it is 2 pixels wide.
      painter.stroke(scr, false, outlinePx > 0 ? outlinePx : 2.0f, color);
      return;
    }
    case ShapeKind::Circle: {
      Vec2 c = toScreen({0, 0});
      float r = pixelsFor(view, a, radius);
      // The larger disc goes first and the fill covers its middle, leaving a ring centred on the
      // radius: 20 with outline 4 draws 22, then 18.
      if (outlinePx > 0) painter.fillCircle(c, r + outlinePx * 0.5f, outlineColor);
      painter.fillCircle(c, r - (outlinePx > 0 ? outlinePx * 0.5f : 0), color);
      return;
    }
    case ShapeKind::Box:
    case ShapeKind::Polygon: {
      std::vector<Vec2> local = localOutline();
      if (local.size() < 3) return;
      // Triangles are indices into the local outline, so moving or zooming reuses them; only
      // changed points triangulate again.
      if (local != cachedPoints_) {
        cachedPoints_ = local;
        cachedTris_ = geom::triangulate(local);
      }
      for (Vec2 p : local) scr.push_back(toScreen(p));
      painter.fillTriangles(scr, cachedTris_, color);
      if (outlinePx > 0) painter.stroke(scr, true, outlinePx, outlineColor);
      return;
    }
  }
}

}  // namespace wompel

/*
 * Draws the revealed part of a polyline in screen space. drawUi cuts the path in canvas units,
 * transforms the points that remain, then strokes the wider outline, the line and last the dashes,
 * so that later strokes lie on top. Widths and dash lengths follow the x scale alone.
 */
#include "platform/present/UiLine.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/present/Geometry.h"
#include "platform/present/Painter.h"

namespace wompel {

namespace {
// Pieces of a polyline: every other stretch of `len`, starting with a dash.
std::vector<std::vector<Vec2>> dashesOf(const std::vector<Vec2>& pts, float len) {
  std::vector<std::vector<Vec2>> out;
  if (len <= 0 || pts.size() < 2) return out;
  bool on = true;
  // What remains of the current dash or gap, carried across corners. With len 4 and two segments
  // of 6, the first dash ends at 4, the gap takes the last 2 of that segment and 2 of the next,
  // and the second dash fills the remaining 4.
  float left = len;
  std::vector<Vec2> cur{pts[0]};
  for (std::size_t i = 1; i < pts.size(); ++i) {
    Vec2 a = pts[i - 1], b = pts[i];
    float seg = (b - a).length();
    float at = 0;
    while (seg - at > left) {
      at += left;
      Vec2 p = a + (b - a) * (at / seg);
      if (on) {
        cur.push_back(p);
        out.push_back(std::move(cur));
      }
      cur = {p};
      on = !on;
      left = len;
    }
    left -= seg - at;
    if (on) cur.push_back(b);
  }
  if (on && cur.size() > 1) out.push_back(std::move(cur));
  return out;
}
}  // namespace

void UiLine::drawUi(Painter& painter, RenderSystem&) {
  Color col = effectiveColor();
  if (col.a <= 0 || !painter.gfx() || points.size() < 2) return;
  std::vector<Vec2> part = geom::partialPolyline(points, clampf(reveal, 0, 1));
  if (part.size() < 2 || geom::polylineLength(part) <= 0) return;
  Transform& t = transform();
  const float px = std::abs(t.lossyScale().x);
  std::vector<Vec2> scr;
  scr.reserve(part.size());
  for (Vec2 p : part) scr.push_back(t.transformPoint({p.x, p.y, 0}).xy());
  auto withAlpha = [&](Color c) { return Color{c.r, c.g, c.b, c.a * col.a}; };
  // Round ends and joints, so thick bends leave no notches.
  auto pass = [&](float w, Color c) {
    if (w <= 0 || c.a <= 0) return;
    painter.stroke(scr, false, w, c);
    painter.fillCircle(scr.front(), w / 2, c);
    painter.fillCircle(scr.back(), w / 2, c);
  };
  pass((width + 2 * outlineWidth) * px, withAlpha(outlineColor));
  pass(width * px, col);
  if (dashLength > 0 && dashColor.a > 0)
    for (const std::vector<Vec2>& d : dashesOf(scr, dashLength * px)) painter.stroke(d, false, dashWidth * px, withAlpha(dashColor));
}

}  // namespace wompel

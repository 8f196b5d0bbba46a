#include "platform/present/VideoDraw.h"

#include <algorithm>
#include <cmath>

#include "platform/present/Geometry.h"

namespace wompel {

namespace {
Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }

// Turns p counterclockwise about the origin, as y points up: (1, 0) by 90 degrees gives (0, 1).
Vec2 rotate(Vec2 p, float deg) {
  float a = deg * kDeg2Rad, c = std::cos(a), s = std::sin(a);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}
}  // namespace

void drawVideoFrame(Painter& painter, SpriteCache& sprites, TextCache& text, const VideoClip& clip, int frame,
                    Rect target, float alpha, const std::map<std::string, std::string>& params) {
  if (!painter.gfx() || alpha <= 0) return;
  alpha = std::min(alpha, 1.0f);
  painter.clip(&target);
  painter.fillQuad({target.x + target.width / 2, target.y + target.height / 2}, {target.width, target.height}, 0,
                   withAlpha(clip.background, alpha));
  const float k = std::min(target.width / clip.size.x, target.height / clip.size.y);
  const Vec2 origin{target.x + (target.width - clip.size.x * k) / 2, target.y + (target.height - clip.size.y * k) / 2};
  auto toScreen = [&](Vec2 p) { return origin + p * k; };
  for (const VideoDrawItem& it : evaluateVideoFrame(clip, frame)) {
    const VideoLayer& L = *it.layer;
    Color col = withAlpha(it.color, it.alpha * alpha);
    Vec2 c = toScreen(it.pos);
    Vec2 sc = it.scale * k;
    switch (L.kind) {
      case VideoLayerKind::Rect: {
        if (L.outlineWidth > 0) {
          float o = L.outlineWidth;
          painter.fillQuad(c, {(L.size.x + 2 * o) * sc.x, (L.size.y + 2 * o) * sc.y}, it.rotation,
                           withAlpha(L.outline, it.alpha * alpha));
        }
        painter.fillQuad(c, {L.size.x * sc.x, L.size.y * sc.y}, it.rotation, col);
        break;
      }
      case VideoLayerKind::Circle:
        if (L.outlineWidth > 0)
          painter.fillCircle(c, (L.radius + L.outlineWidth) * sc.x, withAlpha(L.outline, it.alpha * alpha));
        painter.fillCircle(c, L.radius * sc.x, col);
        break;
      case VideoLayerKind::Polygon: {
        std::vector<Vec2> pts;
        pts.reserve(L.points.size());
        for (Vec2 p : L.points) pts.push_back(c + rotate({p.x * sc.x, p.y * sc.y}, it.rotation));
        painter.fillTriangles(pts, geom::triangulate(pts), col);
        if (L.outlineWidth > 0) painter.stroke(pts, true, L.outlineWidth * k, withAlpha(L.outline, it.alpha * alpha));
        break;
      }
      case VideoLayerKind::Text: {
        std::string s = substituteVideoText(L.text, params);
        // Rendered once at the layer's own size and stretched while it pops in
        // or out: at the drawn size, every frame of a pop-in rasterised a new
        // font size (and opened it), and pushed the screen's steady texts and
        // fonts out of their caches.
        const float drawnScale = std::max(sc.x, sc.y) / k;
        const int drawnPx = static_cast<int>(std::lround(L.fontSize * k * drawnScale));
        const int px = static_cast<int>(std::lround(L.fontSize * k));
        if (drawnPx < 2 || px < 2) break;
        TexturePtr tex = text.render(*painter.gfx(), s, px, L.bold, 0, TextAlign::Center);
        if (!tex) break;
        Vec2 size = Vec2{float(tex->width()), float(tex->height())} * drawnScale;
        // A thin shadow keeps it readable on any background.
        painter.texture(*tex, c + Vec2{drawnPx * 0.04f, -drawnPx * 0.04f}, size, it.rotation, false, false,
                        Color{0, 0, 0, 0.45f * it.alpha * alpha});
        painter.texture(*tex, c, size, it.rotation, false, false, col);
        break;
      }
      case VideoLayerKind::Sprite: {
        // A negative scale mirrors the sprite (a car facing left).
        Vec2 size{L.size.x * sc.x, L.size.y * sc.y};
        // A sprite may name a parameter ("{mySpoiler}": the player's car as it
        // is fitted); an empty or unfilled one draws nothing.
        const std::string name = L.sprite.find('{') == std::string::npos ? L.sprite : substituteVideoText(L.sprite, params);
        if (name.empty() || name.find('{') != std::string::npos) break;
        if (TexturePtr tex = sprites.texture(*painter.gfx(), name, Vec2{std::abs(size.x), std::abs(size.y)}))
          painter.texture(*tex, c, {std::abs(size.x), std::abs(size.y)}, it.rotation, size.x < 0, size.y < 0, col);
        break;
      }
    }
  }
  painter.clip(nullptr);
}

}  // namespace wompel

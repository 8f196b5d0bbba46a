#pragma once
// Drawing in screen pixels with the origin at the bottom left (the engine's
// screen space); converts to SDL's top-left space. Angles in degrees,
// counter-clockwise. All calls are no-ops without a Gfx (headless).
#include <cstdint>
#include <vector>

#include "core/Math.h"
#include "platform/present/Gfx.h"

namespace wompel {

class Painter {
public:
  explicit Painter(Gfx* gfx) : gfx_(gfx) {}
  Gfx* gfx() const { return gfx_; }
  int height() const { return gfx_ ? gfx_->height() : 0; }

  void fillTriangles(const std::vector<Vec2>& pts, const std::vector<std::uint32_t>& tris, Color c);
  void fillQuad(Vec2 center, Vec2 size, float angleDeg, Color c);
  // Corners in order (bottom left, bottom right, top right, top left).
  void fillCorners(const Vec2 corners[4], Color c);
  void fillCircle(Vec2 center, float radius, Color c);
  void stroke(const std::vector<Vec2>& pts, bool closed, float width, Color c);
  void texture(const GfxTexture& tex, Vec2 center, Vec2 size, float angleDeg, bool flipX, bool flipY, Color tint,
               const Rect* src = nullptr);
  // Axis-aligned clip in screen pixels (bottom-left origin); nullptr clears it.
  void clip(const Rect* r);
  // Hidden: what is drawn now lies under something opaque (the loading overlay).
  // The calls draw nothing, but gfx() stays, so renderers still ask for their
  // pictures and texts and those are ready when the cover goes.
  void setHidden(bool hidden) { hidden_ = hidden; }
  bool hidden() const { return hidden_; }

private:
  Vec2 sdl(Vec2 p) const { return {p.x, float(height()) - p.y}; }
  bool drawing() const { return gfx_ && !hidden_; }
  Gfx* gfx_;
  bool hidden_ = false;
  std::vector<GfxVertex> verts_;
  std::vector<int> idx_;
};

}  // namespace wompel

#pragma once
// World renderers: sprites and filled shapes. Both report world bounds, which
// drive culling and the became-visible / became-invisible reports.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"

namespace wompel {

class Painter;
class RenderSystem;
struct OrthoView;

class Renderer : public Component {
public:
  int sortingOrder = 0;

  // World-space axis-aligned bounds.
  virtual Rect bounds() const = 0;
  virtual void draw(Painter& painter, RenderSystem& rs, const OrthoView& view) = 0;
  // Out of view at a scene's start: asks for the pictures a draw in `view` would need.
  virtual void prefetch(RenderSystem&, const OrthoView&) {}
  // Animators fade through this.
  virtual Color tintColor() const = 0;
  virtual void setTintColor(Color c) = 0;

  bool isVisible() const { return visible_; }

  // RenderSystem bookkeeping.
  void setVisibleState(bool v) { visible_ = v; }
  std::uint64_t order() const { return order_; }
  void setOrder(std::uint64_t o) { order_ = o; }

  // Compares what bounds() reads besides the transform (sprite, size, points,
  // ...) with what it read at the last call, and keeps the new values; true
  // when they differ. The visibility index looks at a few renderers a frame so.
  virtual bool boundsInputsChanged() = 0;

protected:
  void onEnable() override;
  void onDisable() override;

private:
  friend class RenderSystem;
  bool visible_ = false;
  bool indexDirty_ = false;  // waits for its place in the visibility index
  Rect indexedBounds_{};     // bounds() when it last took it
  std::uint64_t order_ = 0;
};

class SpriteRenderer : public Renderer {
public:
  std::string sprite;  // name in assets/sprites, without extension
  Color color{1, 1, 1, 1};
  bool flipX = false, flipY = false;
  Vec2 size{0, 0};  // world units; 0 takes the sprite's own size

  WOMPEL_COMPONENT(SpriteRenderer)
  static void fields(FieldList<SpriteRenderer>& f) {
    f.add("sprite", &SpriteRenderer::sprite)
        .add("color", &SpriteRenderer::color)
        .add("flipX", &SpriteRenderer::flipX)
        .add("flipY", &SpriteRenderer::flipY)
        .add("size", &SpriteRenderer::size)
        .add("sortingOrder", &SpriteRenderer::sortingOrder);
  }

  // Size in world units before the transform's scale.
  Vec2 spriteSize() const;
  Rect bounds() const override;
  void draw(Painter& painter, RenderSystem& rs, const OrthoView& view) override;
  void prefetch(RenderSystem& rs, const OrthoView& view) override;
  Color tintColor() const override { return color; }
  void setTintColor(Color c) override { color = c; }
  bool boundsInputsChanged() override;

private:
  void corners(Vec2 out[4]) const;
  std::string boundsSprite_;
  Vec2 boundsSize_{-1, -1};
};

enum class ShapeKind { Polygon, Strip, Line, Circle, Box };
template <>
struct EnumNames<ShapeKind> {
  static constexpr std::pair<std::string_view, ShapeKind> entries[] = {{"Polygon", ShapeKind::Polygon},
                                                                       {"Strip", ShapeKind::Strip},
                                                                       {"Line", ShapeKind::Line},
                                                                       {"Circle", ShapeKind::Circle},
                                                                       {"Box", ShapeKind::Box}};
};

// Filled shapes in local units. Strip: a chain of surface points filled
// `thickness` straight down (ground); its outline runs along the surface only.
// Line: an open path of `outlineWidth`, drawn up to `reveal` of its length.
class ShapeRenderer : public Renderer {
public:
  ShapeKind shape = ShapeKind::Polygon;
  std::vector<Vec2> points;
  float thickness = 5;   // Strip: depth below the surface
  float radius = 0.5f;   // Circle
  Vec2 size{1, 1};       // Box
  Color color{1, 1, 1, 1};
  Color outlineColor{0, 0, 0, 0};
  float outlineWidth = 0;  // world units
  float reveal = 1;        // 0..1 of a Line's length (animators draw paths with it)

  WOMPEL_COMPONENT(ShapeRenderer)
  static void fields(FieldList<ShapeRenderer>& f) {
    f.add("shape", &ShapeRenderer::shape)
        .add("points", &ShapeRenderer::points)
        .add("thickness", &ShapeRenderer::thickness)
        .add("radius", &ShapeRenderer::radius)
        .add("size", &ShapeRenderer::size)
        .add("color", &ShapeRenderer::color)
        .add("outlineColor", &ShapeRenderer::outlineColor)
        .add("outlineWidth", &ShapeRenderer::outlineWidth)
        .add("reveal", &ShapeRenderer::reveal)
        .add("sortingOrder", &ShapeRenderer::sortingOrder);
  }

  Rect bounds() const override;
  void draw(Painter& painter, RenderSystem& rs, const OrthoView& view) override;
  Color tintColor() const override { return color; }
  void setTintColor(Color c) override { color = c; }

  // The outline of the shape in local units (Circle and Box expanded).
  std::vector<Vec2> localOutline() const;
  bool boundsInputsChanged() override;

private:
  struct BoundsInputs {
    ShapeKind shape = ShapeKind::Polygon;
    std::vector<Vec2> points;
    float thickness = 0, radius = 0, outlineWidth = 0;
    Vec2 size{};
  };
  BoundsInputs boundsInputs_;

  // Triangles of a Polygon, cached while its points stay the same.
  std::vector<Vec2> cachedPoints_;
  std::vector<std::uint32_t> cachedTris_;
};

}  // namespace wompel

#pragma once
// The arithmetic behind cameras and screen layout, free of objects and SDL so
// that both the components and the tests use one definition.
#include <algorithm>
#include <cmath>

#include "core/Math.h"

namespace wompel {

// An orthographic view: `size` is half the visible height in world units;
// `viewport` is the part of the screen it draws to, in 0..1 from the bottom left.
struct OrthoView {
  Vec2 center;
  float size = 5;
  Rect viewport{0, 0, 1, 1};
  int screenWidth = 1280, screenHeight = 720;

  float pixelWidth() const { return std::max(1.0f, viewport.width * float(screenWidth)); }
  float pixelHeight() const { return std::max(1.0f, viewport.height * float(screenHeight)); }
  float aspect() const { return pixelWidth() / pixelHeight(); }
  float halfWidth() const { return size * aspect(); }
  // Screen pixels per world unit.
  float pixelsPerUnit() const { return pixelHeight() / (2.0f * std::max(size, 1e-6f)); }

  Vec2 worldToViewport(Vec2 w) const {
    return {(w.x - center.x) / (2 * halfWidth()) + 0.5f, (w.y - center.y) / (2 * std::max(size, 1e-6f)) + 0.5f};
  }
  Vec2 viewportToWorld(Vec2 v) const {
    return {center.x + (v.x - 0.5f) * 2 * halfWidth(), center.y + (v.y - 0.5f) * 2 * size};
  }
  // Screen pixels have their origin at the bottom left of the whole screen.
  Vec2 viewportToScreen(Vec2 v) const {
    return {(viewport.x + v.x * viewport.width) * float(screenWidth),
            (viewport.y + v.y * viewport.height) * float(screenHeight)};
  }
  Vec2 screenToViewport(Vec2 s) const {
    return {(s.x / float(screenWidth) - viewport.x) / std::max(viewport.width, 1e-6f),
            (s.y / float(screenHeight) - viewport.y) / std::max(viewport.height, 1e-6f)};
  }
  Vec2 worldToScreen(Vec2 w) const { return viewportToScreen(worldToViewport(w)); }
  Vec2 screenToWorld(Vec2 s) const { return viewportToWorld(screenToViewport(s)); }
  Rect worldRect() const { return {center.x - halfWidth(), center.y - size, 2 * halfWidth(), 2 * size}; }
  Rect screenRect() const {
    return {viewport.x * float(screenWidth), viewport.y * float(screenHeight), pixelWidth(), pixelHeight()};
  }
};

// Scale of a canvas that matches its reference resolution by width (match 0),
// by height (match 1) or in between, blended in log space like common engines do.
inline float canvasScaleFactor(float screenW, float screenH, Vec2 reference, float match) {
  if (reference.x <= 0 || reference.y <= 0 || screenW <= 0 || screenH <= 0) return 1;
  match = clampf(match, 0, 1);
  float lw = std::log2(screenW / reference.x), lh = std::log2(screenH / reference.y);
  return std::exp2(lerpf(lw, lh, match));
}

// A child rectangle inside its parent, both in the parent's local space whose
// origin is the parent's pivot. Returns the rect (x, y = bottom left).
struct RectLayout {
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};
  Vec2 pivot{0.5f, 0.5f};

  // Size of the child rect for a parent of `parentSize`.
  Vec2 size(Vec2 parentSize) const {
    return {(anchorMax.x - anchorMin.x) * parentSize.x + sizeDelta.x,
            (anchorMax.y - anchorMin.y) * parentSize.y + sizeDelta.y};
  }
  // Where anchoredPosition 0 puts the child's pivot, in the parent's local space.
  Vec2 anchorReference(Vec2 parentSize, Vec2 parentPivot) const {
    Vec2 parentMin{-parentPivot.x * parentSize.x, -parentPivot.y * parentSize.y};
    Vec2 aMin{parentMin.x + anchorMin.x * parentSize.x, parentMin.y + anchorMin.y * parentSize.y};
    Vec2 aMax{parentMin.x + anchorMax.x * parentSize.x, parentMin.y + anchorMax.y * parentSize.y};
    return {lerpf(aMin.x, aMax.x, pivot.x), lerpf(aMin.y, aMax.y, pivot.y)};
  }
  // The child's own rect in its local space (origin at its pivot).
  Rect localRect(Vec2 parentSize) const {
    Vec2 s = size(parentSize);
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
  }
};

}  // namespace wompel

#pragma once
// Triangulation helpers for filled shapes and strokes. Pure math, no SDL, so
// the headless build and the tests use exactly what the renderer draws.
#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace wompel::geom {

// Triangles of a simple polygon (either winding) by ear clipping; indices into
// `points`. Degenerate or self-intersecting input yields as many triangles as
// can be clipped, never an endless loop.
std::vector<std::uint32_t> triangulate(const std::vector<Vec2>& points);

// Quads of a thick polyline, two triangles per segment; `closed` joins the
// last point to the first. Appends to verts/indices.
void strokePolyline(const std::vector<Vec2>& points, bool closed, float width,
                    std::vector<Vec2>& verts, std::vector<std::uint32_t>& indices);

// Points of a polyline cut after `fraction` (0..1) of its length.
std::vector<Vec2> partialPolyline(const std::vector<Vec2>& points, float fraction);

float polylineLength(const std::vector<Vec2>& points);

// Axis-aligned bounds of the points (empty rect for no points).
Rect bounds(const std::vector<Vec2>& points);

}  // namespace wompel::geom

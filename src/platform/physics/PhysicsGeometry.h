#pragma once
// Shape clean-up before shapes reach Box2D, which needs convex polygons of at
// most 8 corners and chains without repeated points (and misbehaves otherwise).
#include <string>
#include <vector>

#include "core/Math.h"

namespace wompel::geometry {

constexpr int kMaxPolygonVertices = 8;
// Points closer than this are merged (Box2D's weld distance is 0.005).
constexpr float kMinPointDistance = 0.01f;
// Positions and shape extents beyond this (m) are refused: floats there are too
// coarse for the solver, and far beyond it Box2D's own checks abort the program.
constexpr float kMaxCoordinate = 1e5f;

inline bool withinWorld(float v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; }  // false for NaN
inline bool withinWorld(Vec2 p) { return withinWorld(p.x) && withinWorld(p.y); }

// Drops points that are not finite and points too close to the previous one.
std::vector<Vec2> cleanChain(const std::vector<Vec2>& points);

// Splits a simple polygon (either winding, convex or not) into convex parts of
// at most kMaxPolygonVertices corners. Empty with `problem` set when the
// polygon is degenerate; a self-crossing outline is split as far as possible.
std::vector<std::vector<Vec2>> convexParts(const std::vector<Vec2>& points, std::string* problem = nullptr);

float signedArea(const std::vector<Vec2>& points);

}  // namespace wompel::geometry

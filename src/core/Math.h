/*
 * Provides float vectors, a quaternion, a colour and a rectangle as plain values, plus clamp and
 * interpolation helpers. Quat takes its sine, cosine and arctangent from detmath, so angle
 * conversions give the same bits on every build. Equality compares components exactly, without a
 * tolerance.
 */
#pragma once
// Small value types shared by the engine, the game and the protocol library.
// Header-only and dependency-free so that libraries without the engine can use them.
#include <cmath>

#include "core/math/DeterministicMath.h"

namespace wompel {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  constexpr bool operator==(const Vec2&) const = default;
  float length() const { return std::sqrt(x * x + y * y); }
  constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Not explicit, so a Vec2 can be passed where a Vec3 is expected; xy() drops z again.
  constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}
  constexpr Vec2 xy() const { return {x, y}; }
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
};

// Rotation as a unit quaternion. The game only turns about z, but ghost texts
// carry all four components, so the full form is kept.
struct Quat {
  // The default is the identity: no turn, with w = cos(0) = 1.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static Quat fromZDegrees(float degrees) {
    // A quaternion holds half the angle: 90 degrees gives z = w = about 0.707. zDegrees() then
    // finds siny = 1 and cosy = 0, which is 90 again.
    float half = degrees * kDeg2Rad * 0.5f;
    return {0, 0, detmath::sinf(half), detmath::cosf(half)};
  }
  // Angle about z in degrees, in [0, 360).
  float zDegrees() const {
    float siny = 2.0f * (w * z + x * y);
    float cosy = 1.0f - 2.0f * (y * y + z * z);
    float d = detmath::atan2f(siny, cosy) * kRad2Deg;
    // atan2 gives negative angles for clockwise turns: -90 becomes 270.
    return d < 0 ? d + 360.0f : d;
  }
  // The order matters: a * b turns by b first, then by a.
  constexpr Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  // A quaternion and its negation describe the same rotation but compare unequal.
  constexpr bool operator==(const Quat&) const = default;
  // Rotates a vector (only the z turn matters for the game, but this is exact).
  Vec3 rotate(Vec3 v) const {
    Vec3 u{x, y, z};
    float s = w;
    auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto cross = [](Vec3 a, Vec3 b) {
      return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // Needs unit length. For 90 degrees about z and v = (1, 0, 0), the first two terms vanish and
    // the cross term gives 0.707 * 1.414, so the result is (0, 1, 0).
    return u * (2.0f * dot(u, v)) + v * (s * s - dot(u, u)) + cross(u, v) * (2.0f * s);
  }
  // The conjugate, which is the inverse only at unit length.
  constexpr Quat inverse() const { return {-x, -y, -z, w}; }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  // All four edges belong to the rectangle, so a point on an edge shared by two neighbours is in
  // both.
  constexpr bool contains(Vec2 p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
  // Rectangles that merely touch also count as overlapping.
  constexpr bool overlaps(const Rect& o) const {
    return x <= o.x + o.width && o.x <= x + width && y <= o.y + o.height && o.y <= y + height;
  }
  constexpr bool operator==(const Rect&) const = default;
};

// Expects lo <= hi. A NaN fails both comparisons and is returned as it is.
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// t is not clamped: lerpf(0, 10, 1.5) gives 15.
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace wompel

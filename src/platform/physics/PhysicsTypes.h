#pragma once
// Small value types of the physics API: body kinds, freeze flags, force modes,
// the wheel joint's motor and suspension. Units: metres, seconds, kilograms,
// angles in degrees.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Fields.h"
#include "platform/Layers.h"

namespace wompel {

enum class RigidbodyType2D { Dynamic, Kinematic, Static };

template <>
struct EnumNames<RigidbodyType2D> {
  static constexpr std::pair<std::string_view, RigidbodyType2D> entries[] = {
      {"Dynamic", RigidbodyType2D::Dynamic},
      {"Kinematic", RigidbodyType2D::Kinematic},
      {"Static", RigidbodyType2D::Static}};
};

// Freeze flags; combine with |. Scene files write "FreezePositionX | FreezeRotation".
enum class RigidbodyConstraints2D : uint32_t {
  None = 0,
  FreezePositionX = 1,
  FreezePositionY = 2,
  FreezePosition = 3,
  FreezeRotation = 4,
  FreezeAll = 7,
};

constexpr RigidbodyConstraints2D operator|(RigidbodyConstraints2D a, RigidbodyConstraints2D b) {
  return static_cast<RigidbodyConstraints2D>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints2D operator&(RigidbodyConstraints2D a, RigidbodyConstraints2D b) {
  return static_cast<RigidbodyConstraints2D>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints2D operator~(RigidbodyConstraints2D a) {
  return static_cast<RigidbodyConstraints2D>(~static_cast<uint32_t>(a) & 7u);
}
constexpr bool hasFlag(RigidbodyConstraints2D set, RigidbodyConstraints2D flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
}

// Parses "FreezePositionX | FreezeRotation" (also "None", "FreezeAll", a number
// 0..7 or a list of names). Throws FieldError on anything else.
RigidbodyConstraints2D parseConstraints(const Json& j);
std::string constraintsName(RigidbodyConstraints2D c);

template <>
struct FieldTraits<RigidbodyConstraints2D> : PlainCopy<RigidbodyConstraints2D> {
  static constexpr std::string_view kind = "freeze flags (\"FreezePositionX | FreezeRotation\")";
  static void read(const Json& j, RigidbodyConstraints2D& v, FieldReader&) { v = parseConstraints(j); }
  static Json write(const RigidbodyConstraints2D& v) { return constraintsName(v); }
};

enum class ForceMode2D { Force, Impulse };

// Motor of a wheel joint: the target speed of the joint's own body relative to
// the connected body, in degrees per second, counter-clockwise positive (like
// angular velocity; a wheel rolling a car to the right turns clockwise, so its
// speed is negative), and the most torque the motor may use (N·m).
struct JointMotor2D {
  float motorSpeed = 0;
  float maxMotorTorque = 10000;
  static void fields(FieldList<JointMotor2D>& f) {
    f.add("motorSpeed", &JointMotor2D::motorSpeed).add("maxMotorTorque", &JointMotor2D::maxMotorTorque);
  }
  bool operator==(const JointMotor2D&) const = default;
};

// Spring of a wheel joint: frequency in Hz (0 = rigid), damping ratio (0..1),
// and the angle in degrees along which the wheel moves, in the connected body's
// frame (90 = the car's up and down; without a connected body, the world's).
struct JointSuspension2D {
  float dampingRatio = 0.7f;
  float frequency = 2;
  float angle = 90;
  static void fields(FieldList<JointSuspension2D>& f) {
    f.add("dampingRatio", &JointSuspension2D::dampingRatio)
        .add("frequency", &JointSuspension2D::frequency)
        .add("angle", &JointSuspension2D::angle);
  }
  bool operator==(const JointSuspension2D&) const = default;
};

// Layer mask from layer names, e.g. layerMask({"Ground", "Water"}). Unknown names add nothing.
unsigned layerMask(std::initializer_list<std::string_view> names);

}  // namespace wompel

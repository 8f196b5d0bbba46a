/*
 * Converts freeze flags between JSON and the bit set, and builds layer masks from names.
 * parseConstraints takes a number, a string or a list and sends each name through byName, which
 * refuses unknown ones; constraintsName writes text that parseConstraints reads back to the same
 * flags.
 */
#include "platform/physics/PhysicsTypes.h"

#include <cctype>

namespace wompel {

namespace {
constexpr std::pair<std::string_view, RigidbodyConstraints2D> kConstraintNames[] = {
    {"None", RigidbodyConstraints2D::None},
    {"FreezePositionX", RigidbodyConstraints2D::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints2D::FreezePositionY},
    {"FreezePosition", RigidbodyConstraints2D::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints2D::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints2D::FreezeAll},
};

// Spaces around the name are trimmed and the match is case-sensitive. An empty name is unknown
// too, so an empty string or a trailing bar throws.
RigidbodyConstraints2D byName(std::string_view name) {
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
  for (auto& [n, v] : kConstraintNames) {
    if (n == name) return v;
  }
  throw FieldError("unknown freeze flag \"" + std::string(name) +
                   "\" (use None, FreezePositionX, FreezePositionY, FreezePosition, FreezeRotation, FreezeAll)");
}
}  // namespace

RigidbodyConstraints2D parseConstraints(const Json& j) {
  if (j.is_number_integer()) {
    auto n = j.get<int64_t>();
    if (n < 0 || n > 7) throw FieldError("freeze flags must be 0..7, not " + std::to_string(n));
    return static_cast<RigidbodyConstraints2D>(n);
  }
  RigidbodyConstraints2D out = RigidbodyConstraints2D::None;
  if (j.is_string()) {
    // The view points into the string held by j; a copy taken with get would be gone after this
    // line.
    std::string_view s = j.get_ref<const std::string&>();
    size_t start = 0;
    while (true) {
      size_t bar = s.find('|', start);
      // In "FreezePositionX | FreezeRotation" the bar is at index 16: the first piece gives 1, the
      // second, from 17, gives 4, together 5.
      out = out | byName(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    return out;
  }
  if (j.is_array()) {
    for (auto& e : j) {
      if (!e.is_string()) detail::wrongKind("a freeze flag name", e);
      // Each entry is a single name, so two names joined by a bar are refused here; an empty list
      // gives None.
      out = out | byName(e.get<std::string>());
    }
    return out;
  }
  detail::wrongKind("freeze flags such as \"FreezePositionX | FreezeRotation\"", j);
}

std::string constraintsName(RigidbodyConstraints2D c) {
  if (c == RigidbodyConstraints2D::None) return "None";
  if (c == RigidbodyConstraints2D::FreezeAll) return "FreezeAll";
  std::string out;
  auto add = [&](RigidbodyConstraints2D flag, const char* name) {
    if (!hasFlag(c, flag)) return;
    if (!out.empty()) out += " | ";
    out += name;
  };
  // hasFlag needs both bits, so 3 becomes "FreezePosition" while 5 becomes "FreezePositionX |
  // FreezeRotation".
  if (hasFlag(c, RigidbodyConstraints2D::FreezePosition)) {
    add(RigidbodyConstraints2D::FreezePosition, "FreezePosition");
  } else {
    add(RigidbodyConstraints2D::FreezePositionX, "FreezePositionX");
    add(RigidbodyConstraints2D::FreezePositionY, "FreezePositionY");
  }
  add(RigidbodyConstraints2D::FreezeRotation, "FreezeRotation");
  return out;
}

unsigned layerMask(std::initializer_list<std::string_view> names) {
  unsigned m = 0;
  for (auto n : names) m |= Layers::mask(Layers::nameToLayer(n));
  return m;
}

}  // namespace wompel

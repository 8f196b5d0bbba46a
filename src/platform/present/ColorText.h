/*
 * Turns a colour's text or JSON form into float channels; JSON strings go through the text parser,
 * and a malformed value gives nullopt, not a fallback colour.
 */
#pragma once
// Colours as the data files write them: "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..1.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/Math.h"

namespace wompel {

inline std::optional<Color> parseColorText(const std::string& s) {
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return std::nullopt;
  // Reads two digits at i, high one first: "80" gives 8 * 16 + 0 = 128, later about 0.502. A pair
  // is 0..255, so -1 can mark a bad digit.
  auto hex = [&](std::size_t i) -> int {
    int v = 0;
    for (std::size_t k = i; k < i + 2; ++k) {
      char c = s[k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  };
  int r = hex(1), g = hex(3), b = hex(5), a = s.size() == 9 ? hex(7) : 255;
  if (r < 0 || g < 0 || b < 0 || a < 0) return std::nullopt;
  return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

inline std::optional<Color> parseColorJson(const nlohmann::json& j) {
  if (j.is_string()) return parseColorText(j.get<std::string>());
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    // Alpha starts at 1, so three numbers give an opaque colour. Numbers outside 0..1 pass
    // unclamped.
    float v[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number()) return std::nullopt;
      v[i] = j[i].get<float>();
    }
    return Color{v[0], v[1], v[2], v[3]};
  }
  return std::nullopt;
}

}  // namespace wompel

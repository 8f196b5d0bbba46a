#pragma once
// The named collision and render layers (0..31). Scene files may use names or numbers.
#include <string>
#include <string_view>

namespace wompel {

struct Layers {
  static constexpr int kCount = 32;
  // -1 for an unknown name.
  static int nameToLayer(std::string_view name);
  static constexpr unsigned mask(int layer) { return layer >= 0 && layer < kCount ? 1u << layer : 0u; }
};

}  // namespace wompel

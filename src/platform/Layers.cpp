/*
 * Turns a layer name into its number by a linear, case-sensitive search of one fixed table, where
 * a name's position is its number: "Ground" gives 3.
 */
#include "platform/Layers.h"

#include <array>
#include <charconv>

namespace wompel {

namespace {
// The one table of layer names.
constexpr std::array<std::string_view, Layers::kCount> kNames = {
    "Default", "TransparentFX", "Ignore Raycast", "Ground", "Water", "UI", "", "",
    "Player", "Obstacle", "Pickup", "Trigger", "Ghost", "Background", "", "",
};
}  // namespace

int Layers::nameToLayer(std::string_view name) {
  for (int i = 0; i < kCount; ++i) {
    if (!kNames[static_cast<size_t>(i)].empty() && kNames[static_cast<size_t>(i)] == name) return i;
  }
  return -1;
}

}  // namespace wompel

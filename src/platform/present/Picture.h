#pragma once
// A PNG read back into memory (screenshot checks and tools).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wompel {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top

  struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
  };
  // Pixel with the origin at the bottom left (like screen points); zero outside.
  Rgba at(int x, int yFromBottom) const;

  // nullopt (with `error`) when the file cannot be read.
  static std::optional<Picture> load(const std::string& path, std::string& error);
};

}  // namespace wompel

#pragma once
// Filling in memory for the software renderer: shapes become the rows of
// pixels they cover, and the rows are written straight into 32-bit pixels.
// SDL's own fills test every pixel of each triangle's bounding box and write
// with non-temporal stores, so the frame's later blends read it back from
// memory instead of the cache.
#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace wompel {

// A run of whole pixels: columns x..x+w-1 of rows y..y+h-1 (top-left origin).
struct PixelSpan {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelSpan&) const = default;
};

// Appends the pixels of a convex polygon (corners in order, either way round)
// within width x height: those whose centres lie inside, with rows and columns
// half-open, so polygons sharing an edge neither overlap nor leave a seam.
// Rows of the same extent merge into one span.
void appendConvexSpans(const Vec2* corners, int count, int width, int height, std::vector<PixelSpan>& out);

// 32-bit pixels with red, green and blue at bits 16, 8 and 0 (XRGB8888 or ARGB8888).
struct PixelTarget {
  std::uint32_t* pixels = nullptr;
  int pitch = 0;  // pixels from one row to the next
  int width = 0, height = 0;
};

// Fills the spans within `clip` with a colour (8-bit channels): opaque ones
// overwrite, translucent ones blend as SDL_BLENDMODE_BLEND does (the target's
// alpha stays as it is).
void fillSpans(const PixelTarget& target, PixelSpan clip, const std::vector<PixelSpan>& spans, std::uint8_t r,
               std::uint8_t g, std::uint8_t b, std::uint8_t a);

}  // namespace wompel

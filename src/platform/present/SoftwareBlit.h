#pragma once
// Copying pictures into 32-bit pixels for the software renderer. SDL blends
// every pixel of a picture with alpha; here each row of a picture is cut once
// into runs of transparent pixels (skipped), opaque ones (copied) and edge
// pixels (blended, AVX2 where the processor has it), so a sprite costs about
// its visible edge.
#include <cstdint>
#include <vector>

#include "platform/present/SoftwareFill.h"

namespace wompel {

// The runs of each row of an ARGB8888 picture (alpha at bits 24..31).
class PixelRuns {
public:
  enum class Kind : std::uint8_t { Clear, Opaque, Edge };
  struct Run {
    std::uint16_t x = 0, length = 0;
    Kind kind = Kind::Clear;
  };
  // A picture without a transparent pixel (or without alpha) is one opaque run a row.
  static PixelRuns scan(const std::uint32_t* pixels, int pitch, int width, int height, bool opaque);
  // Pictures wider than a run can say are not cut.
  static constexpr int kMaxWidth = 65535;
  // Runs shorter than this are blended as part of an edge run.
  static constexpr int kShortRun = 8;
  int height() const { return static_cast<int>(rowStart_.size()) - 1; }
  const Run* begin(int row) const { return runs_.data() + rowStart_[static_cast<std::size_t>(row)]; }
  const Run* end(int row) const { return runs_.data() + rowStart_[static_cast<std::size_t>(row) + 1]; }

private:
  std::vector<Run> runs_;
  std::vector<std::uint32_t> rowStart_{0};
};

struct BlitSource {
  const std::uint32_t* pixels = nullptr;  // ARGB8888, or XRGB for an opaque picture
  int pitch = 0;                          // pixels from one row to the next
  int width = 0, height = 0;
  const PixelRuns* runs = nullptr;
};

// Draws the picture with its top left at (x, y), within `clip`, as SDL's
// BLENDMODE_BLEND does with the colour and alpha modulation given (255: none);
// the target's alpha stays as it is where pixels are blended.
void blitPicture(const PixelTarget& target, PixelSpan clip, const BlitSource& source, int x, int y,
                 std::uint8_t r = 255, std::uint8_t g = 255, std::uint8_t b = 255, std::uint8_t a = 255);

}  // namespace wompel

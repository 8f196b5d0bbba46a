#include "platform/present/StillBackdrop.h"

namespace wompel {

void StillBackdrop::draw(Gfx& gfx, const std::string& key, Rect screen, bool complete,
                         const std::function<void()>& paint) {
  if (key != key_) {
    key_ = key;
    steadyFrames_ = 0;
    picture_.reset();
  }
  ++steadyFrames_;
  if (picture_) {
    gfx.setClip(screen);
    gfx.drawTexture(*picture_, nullptr, screen, 0, false, false, {1, 1, 1, 1});
    return;
  }
  paint();
  // Taken from the screen as drawn, so the kept picture is the same to the pixel.
  if (complete && !unsupported_ && steadyFrames_ >= kSteadyFrames) {
    picture_ = gfx.captureTexture(screen);
    unsupported_ = picture_ == nullptr;
  }
}

}  // namespace wompel

#pragma once
// A camera's background with the clips behind its world, kept as one picture
// while none of them changes: a clip held on its last frame behind a menu (the
// race's outro behind the completion screen) is otherwise a full-screen fill
// and dozens of translucent layers on every frame, the software renderer's
// largest cost there. The picture is opaque, so showing it is a copy.
#include <functional>
#include <string>

#include "platform/present/Gfx.h"

namespace wompel {

class StillBackdrop {
public:
  // `key` names everything the backdrop shows (clips, frames, fades, colour,
  // place); `paint` draws it. Once the key has held for kSteadyFrames frames and
  // `complete` says every picture in it is there, what `paint` drew into
  // `screen` (top-left output pixels) is kept, and copied there instead until
  // the key changes.
  void draw(Gfx& gfx, const std::string& key, Rect screen, bool complete, const std::function<void()>& paint);
  bool kept() const { return picture_ != nullptr; }
  // Past the sprite cache's own settling (exact-size pictures), so the kept
  // picture has the pictures the layers settle on.
  static constexpr int kSteadyFrames = 15;

private:
  std::string key_;
  int steadyFrames_ = 0;
  TexturePtr picture_;
  bool unsupported_ = false;  // the renderer cannot read its pixels back
};

}  // namespace wompel

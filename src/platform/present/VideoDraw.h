#pragma once
// Draws one frame of a video clip into a screen rectangle (bottom-left origin),
// fitted by its shorter side and centred; the background fills the whole rect.
#include <map>
#include <string>

#include "platform/present/Painter.h"
#include "platform/present/SpriteCache.h"
#include "platform/present/TextCache.h"
#include "platform/present/VideoClip.h"

namespace wompel {

void drawVideoFrame(Painter& painter, SpriteCache& sprites, TextCache& text, const VideoClip& clip, int frame,
                    Rect target, float alpha, const std::map<std::string, std::string>& params);

}  // namespace wompel

#pragma once
// Video clips are short procedural animations described in assets/video/*.json:
// a frame count, a frame rate, a background and layers of shapes, sprites and
// text with keyframes. Coordinates are clip units (width × height, default
// 1920 × 1080) with the origin at the bottom left, like screen pixels.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Math.h"

namespace wompel {

struct VideoClipError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class VideoEase { Linear, In, Out, InOut, Step, Back };

struct VideoKey {
  int frame = 0;
  VideoEase ease = VideoEase::Linear;  // how the values run from the previous key to this one
  std::optional<Vec2> pos, scale;
  std::optional<float> alpha, rotation;
  std::optional<Color> color;
};

enum class VideoLayerKind { Rect, Circle, Polygon, Text, Sprite };

struct VideoLayer {
  VideoLayerKind kind = VideoLayerKind::Rect;
  int from = 0, to = -1;  // frames in which the layer shows; -1: to the end
  Vec2 size{100, 100};    // rect and sprite
  float radius = 50;      // circle
  std::vector<Vec2> points;  // polygon, around the layer's position
  std::string text;       // may hold {name} parameters
  float fontSize = 72;
  bool bold = false;
  std::string sprite;     // may hold {name} parameters too; empty after them: not drawn
  Color color{1, 1, 1, 1};
  Color outline{0, 0, 0, 0};
  float outlineWidth = 0;
  float spin = 0;          // degrees per second, on top of the keys
  Vec2 bob{0, 0};          // amplitude (clip units) and period (frames) of an up-down wobble
  std::vector<VideoKey> keys;
};

struct VideoClip {
  std::string name;
  int frameCount = 1;
  float frameRate = 30;
  Vec2 size{1920, 1080};
  Color background{0, 0, 0, 1};
  std::string sound;  // audio clip played along, empty for none
  std::vector<VideoLayer> layers;

  // Throws VideoClipError naming `source` and the offending key.
  static VideoClip fromJson(const std::string& text, const std::string& source);
};

// One layer's state at a frame, ready to draw.
struct VideoDrawItem {
  const VideoLayer* layer = nullptr;
  Vec2 pos, scale{1, 1};
  float rotation = 0, alpha = 1;
  Color color;
};

std::vector<VideoDrawItem> evaluateVideoFrame(const VideoClip& clip, int frame);

// "{level}" and other parameters replaced; unknown names stay as written.
std::string substituteVideoText(const std::string& text, const std::map<std::string, std::string>& params);

using VideoClipPtr = std::shared_ptr<const VideoClip>;

}  // namespace wompel

#pragma once
// UTF-8 text with SDL_ttf and DejaVu Sans. Glyphs are rendered white once per
// (text, size, weight, wrap) and tinted at draw time. Texts drawn in a single
// frame (a running clock), and large ones drawn over fewer than kSteadyFrames
// frames (the sizes a title grows through), go a few frames after their last
// draw; the others stay while they fit the bounds, so a screen shown again (the
// map after a race) finds its texts instead of rasterising them all on its
// first frame.
//
// Bounded: the font files are read into memory once (no file handle per size),
// at most kMaxFonts sizes stay open (least recently used closed first), and at
// most kMaxTextures text textures of at most kMaxTextureBytes together are kept
// (least recently used dropped first), none unused for longer than endFrame's frames.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "core/Math.h"
#include "platform/present/Gfx.h"

typedef struct _TTF_Font TTF_Font;

namespace wompel {

enum class TextAlign { Left, Center, Right };

class TextCache {
public:
  static constexpr std::size_t kMaxFonts = 16;
  static constexpr std::size_t kMaxTextures = 512;
  static constexpr std::size_t kMaxTextureBytes = std::size_t(8) << 20;
  static constexpr int kKeepFrames = 100 * 600;  // ten minutes at the game's 100 fps
  static constexpr int kSteadyFrames = 10;
  static constexpr std::size_t kLargeTextBytes = std::size_t(64) << 10;
  static constexpr std::size_t kMaxMeasures = 4096;

  using Warn = std::function<void(const std::string&)>;
  // Fonts come from `fontDir` (assets/fonts) when present there, else from the system's DejaVu.
  TextCache(std::string fontDir, Warn warn);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  bool ok() const { return ttfOk_; }
  // Size in pixels of the rendered text (wrapped at wrapWidth when > 0).
  Vec2 measure(const std::string& text, int pixelSize, bool bold, int wrapWidth = 0);
  TexturePtr render(Gfx& gfx, const std::string& text, int pixelSize, bool bold, int wrapWidth, TextAlign align);
  // Drops textures not used for `frames` calls of this function (once per frame).
  void endFrame(int frames = kKeepFrames);
  std::size_t textureCount() const { return textures_.size(); }
  std::size_t textureBytes() const { return textureBytes_; }
  std::size_t fontCount() const { return fonts_.size(); }
  std::size_t measureCount() const { return measured_.size(); }

private:
  TTF_Font* font(int pixelSize, bool bold);
  // The text with its line breaks for a box `wrapWidth` pixels wide (LineBreak.h), kept per key.
  const std::string& brokenLines(TTF_Font* f, const std::string& text, int pixelSize, bool bold, int wrapWidth);
  void dropOldestTexture();
  std::string regular_, bold_;
  std::string regularData_, boldData_;  // the font files, read once
  Warn warn_;
  bool ttfOk_ = false;
  bool warnedFont_ = false;
  struct OpenFont {
    TTF_Font* font = nullptr;
    long lastUse = 0;
  };
  std::map<std::pair<int, bool>, OpenFont> fonts_;
  long fontUses_ = 0;
  struct Entry {
    TexturePtr tex;
    long lastUse = 0;
    long firstUse = 0;
    std::size_t bytes = 0;
  };
  using Key = std::tuple<std::string, int, bool, int, int>;
  std::map<Key, Entry> textures_;
  using MeasureKey = std::tuple<std::string, int, bool, int>;
  std::map<MeasureKey, Vec2> measured_;
  std::map<Key, std::string> lines_;
  std::size_t textureBytes_ = 0;
  void erase(std::map<Key, Entry>::iterator it);
  std::map<Key, Entry>::iterator leastRecentlyUsed();
  long frame_ = 0;
};

}  // namespace wompel

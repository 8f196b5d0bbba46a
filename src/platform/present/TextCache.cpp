#include "platform/present/TextCache.h"

#include "platform/present/LineBreak.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wompel {

namespace fs = std::filesystem;

namespace {
// An empty dir is skipped, and the result is empty when neither folder has the file. The
// error_code overload makes a path that cannot be examined count as missing instead of throwing.
std::string findFont(const std::string& dir, const char* file) {
  for (const std::string& d : {dir, std::string("/usr/share/fonts/truetype/dejavu")}) {
    std::error_code ec;
    fs::path p = fs::path(d) / file;
    if (!d.empty() && fs::is_regular_file(p, ec)) return p.string();
  }
  return {};
}
constexpr int kMinSize = 4, kMaxSize = 400;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

TextCache::TextCache(std::string fontDir, Warn warn) : warn_(std::move(warn)) {
  regular_ = findFont(fontDir, "DejaVuSans.ttf");
  bold_ = findFont(fontDir, "DejaVuSans-Bold.ttf");
  // Without a bold file, bold text uses the regular face, whose bytes are then copied rather than
  // read from disk again.
  if (bold_.empty()) bold_ = regular_;
  if (!regular_.empty()) regularData_ = readAll(regular_);
  if (!bold_.empty()) boldData_ = bold_ == regular_ ? regularData_ : readAll(bold_);
  ttfOk_ = TTF_WasInit() > 0 || TTF_Init() == 0;
  if (!ttfOk_ && warn_) warn_(std::string("Text: TTF_Init failed: ") + TTF_GetError());
}

TextCache::~TextCache() {
  textures_.clear();
  for (auto& [k, f] : fonts_)
    if (f.font) TTF_CloseFont(f.font);
}

// The returned pointer belongs to the cache and holds only until a later call for another size or
// weight closes it, so callers use it at once. A failed open is stored as null too, and is not
// tried again while its entry stays.
TTF_Font* TextCache::font(int size, bool bold) {
  if (!ttfOk_) return nullptr;
  size = std::clamp(size, kMinSize, kMaxSize);
  auto key = std::make_pair(size, bold);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) {
    it->second.lastUse = ++fontUses_;
    return it->second.font;
  }
  if (fonts_.size() >= kMaxFonts) {
    auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    if (oldest->second.font) TTF_CloseFont(oldest->second.font);
    fonts_.erase(oldest);
  }
  const std::string& data = bold ? boldData_ : regularData_;
  TTF_Font* f = nullptr;
  if (!data.empty()) {
    // SDL reads straight from these bytes without copying them, so the data strings must stay
    // unchanged while a font is open. The 1 hands the stream to SDL_ttf, which frees it with the
    // font or when opening fails.
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    f = rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
  }
  if (!f && !warnedFont_ && warn_) {
    warnedFont_ = true;
    warn_("Text: DejaVu Sans not found (fonts-dejavu-core); texts stay empty");
  }
  fonts_[key] = OpenFont{f, ++fontUses_};
  return f;
}

const std::string& TextCache::brokenLines(TTF_Font* f, const std::string& text, int pixelSize, bool bold, int wrapWidth) {
  if (wrapWidth <= 0) return text;
  const Key key{text, pixelSize, bold, wrapWidth, 0};
  if (auto it = lines_.find(key); it != lines_.end()) return it->second;
  if (lines_.size() >= kMaxTextures) lines_.clear();
  auto widthOf = [f](std::string_view line) {
    int w = 0, h = 0;
    TTF_SizeUTF8(f, std::string(line).c_str(), &w, &h);
    return float(w);
  };
  // SDL_ttf's own wrap measures a line a little wider than TTF_SizeUTF8 does:
  // lines are made to fit with a small margin, so it never breaks them again.
  const float margin = std::max(2.0f, float(wrapWidth) * 0.02f);
  return lines_[key] = balanceLines(text, float(wrapWidth) - margin, widthOf);
}

Vec2 TextCache::measure(const std::string& text, int pixelSize, bool bold, int wrapWidth) {
  if (text.empty()) return {0, 0};
  // A best-fit text is measured at several sizes on every draw; a wrapped one
  // only by rendering it whole, so the sizes are kept.
  const MeasureKey key{text, pixelSize, bold, wrapWidth};
  if (auto it = measured_.find(key); it != measured_.end()) return it->second;
  TTF_Font* f = font(pixelSize, bold);
  if (!f) return {0, 0};
  Vec2 out{0, 0};
  if (wrapWidth <= 0 && text.find('\n') == std::string::npos) {
    int w = 0, h = 0;
    TTF_SizeUTF8(f, text.c_str(), &w, &h);
    out = {float(w), float(h)};
  } else {
    const std::string& lines = brokenLines(f, text, pixelSize, bold, wrapWidth);
    if (SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, lines.c_str(), SDL_Color{255, 255, 255, 255},
                                                        static_cast<Uint32>(std::max(0, wrapWidth)))) {
      out = {float(s->w), float(s->h)};
      SDL_FreeSurface(s);
    }
  }
  if (measured_.size() >= kMaxMeasures) measured_.clear();  // a running clock's sizes; the rest return at once
  measured_.emplace(key, out);
  return out;
}

TexturePtr TextCache::render(Gfx& gfx, const std::string& text, int pixelSize, bool bold, int wrapWidth,
                             TextAlign align) {
  if (text.empty()) return nullptr;
  pixelSize = std::clamp(pixelSize, kMinSize, kMaxSize);
  Key key{text, pixelSize, bold, wrapWidth, static_cast<int>(align)};
  auto it = textures_.find(key);
  if (it != textures_.end()) {
    it->second.lastUse = frame_;
    return it->second.tex;
  }
  TTF_Font* f = font(pixelSize, bold);
  TexturePtr tex;
  if (f) {
    TTF_SetFontWrappedAlign(f, align == TextAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                               : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                           : TTF_WRAPPED_ALIGN_CENTER);
    const std::string& lines = brokenLines(f, text, pixelSize, bold, wrapWidth);
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, lines.c_str(), SDL_Color{255, 255, 255, 255},
                                                    static_cast<Uint32>(std::max(0, wrapWidth)));
    if (s) {
      tex = gfx.makeTexture(s);
      SDL_FreeSurface(s);
    }
  }
  if (textures_.size() >= kMaxTextures) dropOldestTexture();
  const std::size_t bytes = tex ? std::size_t(tex->width()) * std::size_t(tex->height()) * 4 : 0;
  textures_[key] = Entry{tex, frame_, frame_, bytes};
  textureBytes_ += bytes;
  return tex;
}

void TextCache::erase(std::map<Key, Entry>::iterator it) {
  // Taken off before the entry goes, as the iterator is dead after the erase.
  textureBytes_ -= it->second.bytes;
  textures_.erase(it);
}

std::map<TextCache::Key, TextCache::Entry>::iterator TextCache::leastRecentlyUsed() {
  return std::min_element(textures_.begin(), textures_.end(),
                          [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
}

void TextCache::dropOldestTexture() {
  if (auto oldest = leastRecentlyUsed(); oldest != textures_.end()) erase(oldest);
}

void TextCache::endFrame(int frames) {
  // After this step a text drawn in the frame just ended has an age of 1. One drawn only in frame
  // 7 stays while frame_ is 8 or 9 and goes when it reaches 10.
  ++frame_;
  for (auto it = textures_.begin(); it != textures_.end();) {
    const Entry& e = it->second;
    // Not kept for long: a text shown in one frame only (a running clock), and a
    // large one shown briefly (a race's title growing in at a new size every
    // frame or two: dozens of its sizes filled the byte bound and pushed out the
    // map's texts). The small sizes the map's labels pass through as it zooms
    // stay: every return to the map draws them again.
    const bool shortLived = e.lastUse - e.firstUse + 1 < (e.bytes >= kLargeTextBytes ? kSteadyFrames : 2);
    if ((shortLived && frame_ - e.lastUse > 2) || frame_ - e.lastUse > frames) erase(it++);
    else ++it;
  }
  // Beyond the byte bound, the least recently drawn go (never one drawn in this frame).
  while (textureBytes_ > kMaxTextureBytes && !textures_.empty()) {
    auto oldest = leastRecentlyUsed();
    // If even the oldest entry was drawn in the frame just ended, all were, so the total may stay
    // above the bound for now.
    if (oldest->second.lastUse >= frame_ - 1) break;
    erase(oldest);
  }
}

}  // namespace wompel

#pragma once
// Sprites by name from assets/sprites (SVG or PNG). Sizes are known without a
// window (bounds and layout work headless); textures are rasterised on demand
// at a resolution that fits how large the sprite appears, and kept within a
// memory budget: at the end of a frame the least recently drawn textures go
// until the rest fit (never one drawn in that frame); they come back when drawn.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/Math.h"
#include "platform/present/Gfx.h"

namespace wompel {

struct SpriteInfo {
  std::string file;          // full path, empty when the sprite is missing
  bool vector = false;       // SVG: rasterised per size bucket
  int pixelWidth = 0, pixelHeight = 0;  // natural size of the file
  Vec2 size{1, 1};           // world units (manifest, or natural size at 100 px per unit)
  Vec2 pivot{0.5f, 0.5f};    // 0..1 from the bottom left
};

class SpriteCache {
public:
  using Warn = std::function<void(const std::string&)>;
  SpriteCache(std::string spriteDir, Warn warn);
  ~SpriteCache();

  // nullptr when no such sprite exists (warned once per name).
  const SpriteInfo* info(const std::string& name);
  // A texture at least `pixelHeight` tall where the file allows (SVG), else its
  // natural resolution. nullptr for a missing or unreadable sprite.
  TexturePtr texture(Gfx& gfx, const std::string& name, float pixelHeight);
  void clearTextures() {
    textures_.clear();
    textureBytes_ = 0;
  }
  std::size_t textureCount() const { return textures_.size(); }
  std::size_t textureBytes() const { return textureBytes_; }
  static constexpr std::size_t kDefaultBudgetBytes = std::size_t(192) << 20;
  void setBudgetBytes(std::size_t bytes) { budgetBytes_ = bytes; }
  // Once per frame, after drawing: trims the textures to the budget.
  void endFrame();

private:
  void loadManifest();
  std::string dir_;
  Warn warn_;
  std::unordered_map<std::string, std::unique_ptr<SpriteInfo>> infos_;  // null entry: missing
  struct Cached {
    TexturePtr tex;
    std::size_t bytes = 0;
    long lastUse = 0;
  };
  std::map<std::pair<std::string, int>, Cached> textures_;
  std::size_t textureBytes_ = 0;
  std::size_t budgetBytes_ = kDefaultBudgetBytes;
  long frame_ = 0;
  struct ManifestEntry {
    std::optional<Vec2> size;
    std::optional<Vec2> pivot;
    float pixelsPerUnit = 0;
  };
  std::unordered_map<std::string, ManifestEntry> manifest_;
};

}  // namespace wompel

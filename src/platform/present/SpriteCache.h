#pragma once
// Sprites by name from assets/sprites (SVG or PNG). Sizes are known without a
// window (bounds and layout work headless); textures are rasterised on demand
// at a resolution that fits how large the sprite appears, and kept within a
// memory budget: at the end of a frame the least recently drawn textures go
// until the rest fit (never one drawn in that frame); they come back when drawn.
//
// With exact sizes on (the software renderer, which scales a picture pixel by
// pixel on every draw, into a temporary surface when it blends), an SVG drawn
// at the same pixel size for a few frames in a row gets a texture of exactly
// that size, so drawing it is a plain copy. A size that keeps changing (a zoom,
// a pop-in animation) is drawn from the power-of-two sizes meanwhile, and a
// sprite gets at most one new exact size every kExactSpacingFrames frames, so a
// slow zoom that holds each size for a while does not rasterise at every step.
//
// With background rasterising, a sprite whose drawn size changed since the
// last frame (a zoom, a pop-in) is drawn from a larger texture it already has
// rather than rasterising every size bucket it passes; the bucket is made once
// the size holds.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/Math.h"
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
  // With background rasterising on, a texture not made yet is queued and, until
  // it is ready, another size of the same sprite stands in (or nothing is drawn).
  TexturePtr texture(Gfx& gfx, const std::string& name, float pixelHeight);
  // A texture for drawing the sprite at `drawnPixels` (width, height): with
  // exact sizes on, of exactly that size once the size has held for
  // kSteadyFrames frames; otherwise as texture(gfx, name, drawnPixels.y).
  TexturePtr texture(Gfx& gfx, const std::string& name, Vec2 drawnPixels);
  void setExactSizes(bool on) { exactSizes_ = on; }
  bool exactSizes() const { return exactSizes_; }
  static constexpr int kSteadyFrames = 10;
  static constexpr int kExactSpacingFrames = 30;
  // With background rasterising: queues the texture texture() would ask for, behind
  // the drawn ones and not counted as pending (a scene's pictures out of view, made
  // before the camera gets there). Does nothing otherwise.
  void prefetch(const std::string& name, float pixelHeight);
  // Also the exact size texture(gfx, name, drawnPixels) settles on, with exact sizes on.
  void prefetch(const std::string& name, Vec2 drawnPixels);

  // Rasterising on worker threads (windowed runs), so a frame that meets many
  // new pictures (a scene's first frame) is not held up; the finished pictures
  // become textures on the main thread, at most uploadSliceMs of each frame
  // (at least one a frame). Off: everything is made at once, as screenshots need.
  void setBackgroundRasterising(bool on);
  void setUploadSliceMs(double ms) { uploadSliceMs_ = ms; }
  // The renderer's texture format (Gfx::textureFormat): the workers convert the
  // pictures to it and look for transparency, so a frame only copies them.
  // Set before background rasterising starts.
  void setTextureFormat(std::uint32_t format) { textureFormat_ = format; }
  // Textures are plain memory (the software renderer): a worker that finished a
  // large picture prepares its texture's pages (platform/present/PrefaultedMemory).
  void setPrefaultTextures(bool on) { prefaultTextures_.store(on); }
  bool backgroundRasterising() const { return background_; }
  // Pictures asked for by a draw, queued or rasterised but not yet textures.
  std::size_t pendingCount() const;
  // Of those, the ones the workers have finished (waiting for their upload).
  std::size_t madeCount() const;
  void clearTextures() {
    textures_.clear();
    textureBytes_ = 0;
  }
  std::size_t textureCount() const { return textures_.size(); }
  // Time the workers have spent making pictures so far (what they keep off the frames).
  double rasteriseSeconds() const { return rasteriseMicros_.load(std::memory_order_relaxed) * 1e-6; }
  // Some size of the sprite is a texture or on its way to one.
  bool hasPicture(const std::string& name) const;
  std::size_t textureBytes() const { return textureBytes_; }
  static constexpr std::size_t kDefaultBudgetBytes = std::size_t(192) << 20;
  void setBudgetBytes(std::size_t bytes) { budgetBytes_ = bytes; }
  // Once per frame, after drawing: trims the textures to the budget. With `gfx`,
  // the frame's upload time left goes to pictures made ahead.
  void endFrame(Gfx* gfx = nullptr);
  // Pictures larger than this become textures a piece a frame, so one big
  // picture does not hold a frame up.
  static constexpr std::size_t kUploadChunkBytes = std::size_t(1) << 20;
  // A picture no draw asked for in this many frames is dropped before it becomes
  // a texture (a size a zoom passed through): its surface would sit in memory
  // until that size was drawn again.
  static constexpr long kAbandonedFrames = 60;
  // Textures of this sprite are never trimmed (the loading overlay's pictures:
  // it must cover the screen from its first frame, whatever ran before it).
  void keep(const std::string& name) { kept_.insert(name); }
  // Another scene is shown: the pictures queued ahead for the one left behind
  // are dropped (their textures, once made, stay like any other within the budget),
  // and kTrimDelayFrames later the heap is trimmed (platform/ProcessMemory).
  void sceneChanged();
  static constexpr long kTrimDelayFrames = 30;
  // The last endFrame trimmed the heap (the memory left after a scene change is known).
  bool heapTrimmed() const { return heapTrimmed_; }

private:
  void loadManifest();
  struct Job;
  // A texture of a sprite: a height bucket (width 0: by the sprite's aspect),
  // or an exact width and height.
  struct Key {
    std::string name;
    int height = 0;
    int width = 0;
    auto operator<=>(const Key&) const = default;
  };
  TexturePtr make(Gfx& gfx, const Key& key);
  int bucketFor(const SpriteInfo& s, float pixelHeight) const;
  // The exact-size texture for drawing at `drawn` pixels, when exact sizes apply to it.
  std::optional<Key> exactKey(const std::string& name, const SpriteInfo& s, Vec2 drawn) const;
  void queue(const Key& key, bool ahead);
  TexturePtr finish(Gfx& gfx, const Key& key, SDL_Surface* surface, std::optional<bool> opaque = std::nullopt);
  TexturePtr remember(const Key& key, TexturePtr tex);
  // One more step of a finished picture into its texture; the texture once complete.
  TexturePtr upload(Gfx& gfx, std::map<Key, std::shared_ptr<Job>>::iterator job);
  bool uploadTimeLeft() const { return uploadsThisFrame_ == 0 || uploadedMs_ < uploadSliceMs_; }
  // Another size of the sprite to draw meanwhile (nullptr: none made yet).
  TexturePtr standIn(const std::string& name, int height) const;
  void workerLoop();
  void stopWorkers();
  void dropAbandonedJobs();
  std::string dir_;
  Warn warn_;
  std::unordered_map<std::string, std::unique_ptr<SpriteInfo>> infos_;  // null entry: missing
  struct Cached {
    TexturePtr tex;
    std::size_t bytes = 0;
    long lastUse = 0;
  };
  std::map<Key, Cached> textures_;
  // Exact sizes asked for: the frame of the last ask and how many frames in a row.
  struct Sighting {
    long lastFrame = -2;
    int frames = 0;
  };
  std::map<Key, Sighting> sightings_;
  // Heights (whole pixels) a bucket was drawn at in this frame and the one before.
  struct BucketSighting {
    long frame = -2;
    std::vector<int> heights, lastHeights;
  };
  std::map<Key, BucketSighting> bucketSightings_;
  bool sizeChanging(const Key& bucket, float pixelHeight);
  std::unordered_map<std::string, long> lastExactFrame_;  // by sprite name
  bool exactSizes_ = false;
  std::size_t textureBytes_ = 0;
  std::size_t budgetBytes_ = kDefaultBudgetBytes;
  std::set<std::string> kept_;
  long frame_ = 0;
  // Background rasterising.
  bool background_ = false;
  std::uint32_t textureFormat_ = 0;
  std::atomic<bool> prefaultTextures_{false};  // read by the workers
  std::atomic<std::int64_t> rasteriseMicros_{0};  // summed by the workers
  long trimAtFrame_ = -1;  // when the heap is trimmed after a scene change
  bool heapTrimmed_ = false;
  double uploadSliceMs_ = 2;
  double uploadedMs_ = 0;  // this frame
  int uploadsThisFrame_ = 0;
  std::map<Key, std::shared_ptr<Job>> jobs_;
  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  struct ManifestEntry {
    std::optional<Vec2> size;
    std::optional<Vec2> pivot;
    float pixelsPerUnit = 0;
  };
  std::unordered_map<std::string, ManifestEntry> manifest_;
};

}  // namespace wompel

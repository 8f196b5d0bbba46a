#pragma once
// Draws the scene: cameras in depth order with their sprites and shapes,
// videos over their camera, then the UI canvases and the toast. Headless it
// keeps a virtual screen, so conversions, layout, visibility reports and UI
// hit tests behave exactly as with a window; only the drawing is skipped.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Math.h"
#include "platform/Engine.h"
#include "platform/EngineSystem.h"
#include "platform/MovedObjects.h"
#include "platform/present/Gfx.h"
#include "platform/present/Painter.h"
#include "platform/present/SpatialGrid.h"
#include "platform/present/SpriteCache.h"
#include "platform/present/StillBackdrop.h"
#include "platform/present/TextCache.h"
#include "platform/present/VideoClip.h"

namespace wompel {

class Engine;
class Camera;
class Renderer;
class VideoPlayer;
struct PresentationOptions;

// Video clips from assets/video by name (ASCII case ignored); broken files are
// logged once and read as missing.
class VideoLibrary {
public:
  VideoLibrary(std::string dir, Engine& engine) : dir_(std::move(dir)), engine_(engine) {}
  VideoClipPtr get(const std::string& name);

private:
  std::string dir_;
  Engine& engine_;
  std::vector<std::pair<std::string, VideoClipPtr>> clips_;
};

class RenderSystem : public EngineSystem, public Engine::ObjectWatcher {
public:
  RenderSystem(Engine& engine, const PresentationOptions& options);
  ~RenderSystem() override;

  // Screen size in pixels (the window's drawable size, or the virtual headless screen).
  Vec2 screenSize() const;
  // Headless: sets the virtual screen. With a window: resizes it.
  void setScreenSize(int width, int height);
  bool fullscreen() const;
  void setFullscreen(bool on);

  Gfx* gfx() { return gfx_.get(); }
  Painter& painter() { return painter_; }
  SpriteCache& sprites() { return sprites_; }
  TextCache& text() { return text_; }
  VideoLibrary& videos() { return videos_; }

  void addCamera(Camera* c);
  void removeCamera(Camera* c);
  void addRenderer(Renderer* r);
  void removeRenderer(Renderer* r);
  void addVideo(VideoPlayer* v);
  void removeVideo(VideoPlayer* v);
  // Enabled cameras on active objects, lowest depth first.
  std::vector<Camera*> cameras() const;

  void afterLateUpdate(Engine& engine) override;  // visibility reports
  void render(Engine& engine) override;
  void onSceneUnloading(Engine& engine) override;
  // Draws the current state into the renderer now (screenshots, benchmarks).
  void drawFrame(Engine& engine);
  // The window's picture may be gone (shown again, exposed, resized): the next frame draws even if still.
  void redrawNext() { redrawNext_ = true; }
  // Whether the last render drew and presented a picture (a still frame presents none), and how many did.
  bool presentedLastFrame() const { return presented_; }
  long framesPresented() const { return framesPresented_; }
  bool savePng(const std::string& path, std::string& error);
  // Called by the window loop after a resize event.
  void refreshWindowSize();

  int drawnRenderers() const { return drawn_; }
  // Cameras whose background and clips behind the world show from one kept picture.
  std::size_t keptBackdrops() const {
    std::size_t n = 0;
    for (const auto& [cam, backdrop] : backdrops_) n += backdrop.kept() ? 1 : 0;
    return n;
  }
  // Renderers whose bounds the last visibility pass looked at (near a camera's
  // view, or visible before it); the rest stayed where the index has them.
  int checkedRenderers() const { return checked_; }

  void objectChanged(GameObject& object) override;
  // How long the last present took (with vsync: mostly the wait for the blank).
  double lastPresentSeconds() const { return lastPresentSeconds_; }

private:
  // Draws the frame; with onlyIfChanged, not when its draw calls equal the last frame's. True when it drew.
  bool drawScene(Engine& engine, bool onlyIfChanged);
  void drawWorld(Engine& engine);
  // Brings the visibility index up to date: renderers below moved objects, new
  // ones, and a slice of the rest checked for a changed sprite, size or shape.
  void refreshIndex();
  void markIndexDirty(Renderer* r);
  void setVisible(Renderer* r, bool visible);
  Engine& engine_;
  std::unique_ptr<Gfx> gfx_;
  Painter painter_{nullptr};
  SpriteCache sprites_;
  TextCache text_;
  VideoLibrary videos_;
  int width_ = 1280, height_ = 720;
  std::vector<Camera*> cameras_;
  std::vector<Renderer*> renderers_;  // in the order they were added (order())
  // Where the renderers are, so a frame looks only at those near a view. It
  // learns of moves through the engine's object watcher.
  SpatialGrid<Renderer> index_;
  std::unordered_map<const GameObject*, std::vector<Renderer*>> renderersOn_;
  MovedObjects moved_;  // since the last refresh
  std::vector<Renderer*> indexDirty_;
  size_t inputsSweep_ = 0;
  std::vector<Renderer*> visibleNow_;
  std::vector<Renderer*> candidates_;
  int checked_ = 0;
  std::vector<VideoPlayer*> videoPlayers_;
  // Cameras' still backgrounds with the clips behind their worlds, by camera
  // (those not drawn in a frame go at its end).
  std::unordered_map<const Camera*, StillBackdrop> backdrops_;
  std::vector<const Camera*> backdropsUsed_;
  std::uint64_t nextOrder_ = 0;
  int drawn_ = 0;
  // A scene came in: its first draw asks for the pictures out of view as well.
  bool sceneStarting_ = false;
  std::string shownScene_;  // the scene of the last drawn frame
  // A scene switched in this frame: the next render presents the last frame again instead.
  bool holdLastFrame_ = false;
  std::string pictureReport_;  // the caches as the last scene went, logged after the heap trim
  bool warnedNoFullscreen_ = false;
  double lastPresentSeconds_ = 0;
  bool redrawNext_ = true;
  bool presented_ = false;
  long framesPresented_ = 0;
};

// The screen size of the engine's RenderSystem, or 1280 × 720 without one.
Vec2 screenSizeOf(Engine& engine);

}  // namespace wompel

#include "platform/present/RenderSystem.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/Engine.h"
#include "platform/ProcessMemory.h"
#include "platform/present/PrefaultedMemory.h"
#include "platform/present/Camera.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/Renderers.h"
#include "platform/present/UiSystem.h"
#include "platform/present/VideoPlayer.h"
#include "platform/present/device/Device.h"

namespace wompel {

namespace fs = std::filesystem;

VideoClipPtr VideoLibrary::get(const std::string& name) {
  for (auto& [n, c] : clips_)
    if (n == name) return c;
  VideoClipPtr clip;
  bool safe = !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
              name.find("..") == std::string::npos;
  std::string file;
  std::error_code ec;
  if (safe) {
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.extension() == ".json" && equalsIgnoreCase(p.stem().string(), name)) {
        file = p.string();
        break;
      }
    }
  }
  if (file.empty()) {
    engine_.log().warn("Video \"" + name + "\" not found in " + dir_);
  } else {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    try {
      clip = std::make_shared<const VideoClip>(VideoClip::fromJson(ss.str(), file));
    } catch (const VideoClipError& e) {
      engine_.log().error(e.what());
    }
  }
  clips_.emplace_back(name, clip);
  return clip;
}

RenderSystem::RenderSystem(Engine& engine, const PresentationOptions& o)
    : engine_(engine),
      sprites_(engine.resources().assetPath("sprites"), [&engine](const std::string& s) { engine.log().warn(s); }),
      text_(engine.resources().assetPath("fonts"), [&engine](const std::string& s) { engine.log().warn(s); }),
      videos_(engine.resources().assetPath("video"), engine),
      width_(std::max(1, o.width)),
      height_(std::max(1, o.height)) {
  bool wantGfx = !o.headless || !o.screenshotPath.empty() || o.offscreen;
  if (wantGfx) {
    GfxOptions g;
    g.width = width_;
    g.height = height_;
    g.fullscreen = o.fullscreen;
    g.offscreen = o.headless || !o.screenshotPath.empty() || o.offscreen;
    g.renderer = o.renderer;
    std::string err;
    gfx_ = Gfx::create(g, err);
    if (!gfx_) {
      engine.log().error("Graphics: " + err + " (running without a picture)");
    } else {
      if (!gfx_->rendererNote().empty()) engine.log().info(gfx_->rendererNote());
      painter_ = Painter(gfx_.get());
      refreshWindowSize();
      // In a window a scene's first frame must not wait for all its pictures;
      // screenshots and benchmarks draw everything at once, the same every run.
      sprites_.setTextureFormat(gfx_->textureFormat());
      if (!gfx_->offscreen()) sprites_.setBackgroundRasterising(true);
      // Scaling costs the software renderer more than rasterising once at the drawn size.
      sprites_.setExactSizes(gfx_->softwareRenderer());
      sprites_.setPrefaultTextures(gfx_->softwareRenderer() && prefaulted::installed());
    }
  }
  engine.addObjectWatcher(this);
}

RenderSystem::~RenderSystem() {
  engine_.removeObjectWatcher(this);
  // Textures belong to the renderer: free them before it goes.
  sprites_.setBackgroundRasterising(false);
  sprites_.clearTextures();
}

void RenderSystem::refreshWindowSize() {
  if (!gfx_) return;
  gfx_->refreshSize();
  width_ = gfx_->width();
  height_ = gfx_->height();
}

void RenderSystem::setScreenSize(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (gfx_ && gfx_->window()) {
    SDL_SetWindowSize(gfx_->window(), w, h);
    refreshWindowSize();
    if (width_ == w && height_ == h) return;
  }
  width_ = w;
  height_ = h;
  if (auto* d = engine_.system<Device>(); d && !gfx_) d->setHeadlessScreenSize(w, h);
}

bool RenderSystem::fullscreen() const { return gfx_ && gfx_->isFullscreen(); }

void RenderSystem::setFullscreen(bool on) {
  if (!gfx_) return;
  if (on && !gfx_->fullscreenPossible()) {
    if (!warnedNoFullscreen_) engine_.log().info("Full screen needs a window manager; staying in a window");
    warnedNoFullscreen_ = true;
    return;
  }
  gfx_->setFullscreen(on);
  refreshWindowSize();
}

namespace {
template <class T>
void addUnique(std::vector<T*>& v, T* x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}
}  // namespace

void RenderSystem::addCamera(Camera* c) { addUnique(cameras_, c); }
void RenderSystem::removeCamera(Camera* c) { std::erase(cameras_, c); }
void RenderSystem::addRenderer(Renderer* r) {
  if (std::find(renderers_.begin(), renderers_.end(), r) != renderers_.end()) return;
  r->setOrder(nextOrder_++);
  renderers_.push_back(r);
  renderersOn_[&r->gameObject()].push_back(r);
  markIndexDirty(r);
}
void RenderSystem::removeRenderer(Renderer* r) {
  if (std::erase(renderers_, r) == 0) return;
  if (auto it = renderersOn_.find(&r->gameObject()); it != renderersOn_.end()) {
    std::erase(it->second, r);
    if (it->second.empty()) renderersOn_.erase(it);
  }
  index_.remove(r);
  if (r->indexDirty_) std::erase(indexDirty_, r);
  r->indexDirty_ = false;
  std::erase(visibleNow_, r);
}

void RenderSystem::objectChanged(GameObject& object) { moved_.note(object); }

void RenderSystem::markIndexDirty(Renderer* r) {
  if (r->indexDirty_) return;
  r->indexDirty_ = true;
  indexDirty_.push_back(r);
}

void RenderSystem::refreshIndex() {
  if (moved_.takeEverything())
    for (Renderer* r : renderers_) markIndexDirty(r);
  // A moved object moves everything below it.
  moved_.takeTrees([&](const GameObject& o) {
    if (auto it = renderersOn_.find(&o); it != renderersOn_.end())
      for (Renderer* r : it->second) markIndexDirty(r);
  });
  // Code may change a sprite, a size or a shape's points without moving
  // anything: a sixteenth of the renderers is compared each frame, every one
  // within 16 frames.
  size_t n = renderers_.size();
  for (size_t k = std::min(n, std::max<size_t>(16, n / 16)); k > 0; --k) {
    if (inputsSweep_ >= n) inputsSweep_ = 0;
    Renderer* r = renderers_[inputsSweep_++];
    if (r->boundsInputsChanged()) markIndexDirty(r);
  }
  for (Renderer* r : indexDirty_) {
    r->indexDirty_ = false;
    r->indexedBounds_ = r->bounds();
    index_.place(r, r->indexedBounds_);
  }
  indexDirty_.clear();
}

void RenderSystem::setVisible(Renderer* r, bool visible) {
  r->setVisibleState(visible);
  if (visible) {
    visibleNow_.push_back(r);
  } else {
    std::erase(visibleNow_, r);
  }
}

void RenderSystem::addVideo(VideoPlayer* v) { addUnique(videoPlayers_, v); }
void RenderSystem::removeVideo(VideoPlayer* v) { std::erase(videoPlayers_, v); }

std::vector<Camera*> RenderSystem::cameras() const {
  std::vector<Camera*> out;
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

void RenderSystem::afterLateUpdate(Engine&) {
  refreshIndex();
  std::vector<Camera*> cams = cameras();
  std::vector<std::pair<Rect, Camera*>> views;
  for (Camera* c : cams) views.push_back({c->view().worldRect(), c});
  // Only renderers near a view can have become visible, and only visible ones
  // can have become invisible.
  candidates_.clear();
  for (auto& [rect, cam] : views) index_.query(rect, candidates_);
  candidates_.insert(candidates_.end(), visibleNow_.begin(), visibleNow_.end());
  std::sort(candidates_.begin(), candidates_.end(), [](Renderer* a, Renderer* b) { return a->order() < b->order(); });
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  checked_ = static_cast<int>(candidates_.size());
  // Reports may switch renderers on or off, so the list is copied as weak handles.
  std::vector<Ref<Renderer>> list(candidates_.begin(), candidates_.end());
  for (Ref<Renderer>& ref : list) {
    Renderer* r = ref.get();
    if (!r || !r->isActiveAndEnabled()) continue;
    // Up to date: the index has just been refreshed (a renderer that a report
    // moves in this pass is looked at again next frame).
    Rect b = r->indexedBounds_;
    bool vis = false;
    for (auto& [rect, cam] : views)
      if (cam->sees(r->gameObject().layer()) && rect.overlaps(b)) vis = true;
    if (vis == r->isVisible()) continue;
    setVisible(r, vis);
    std::vector<Ref<Behaviour>> targets;
    for (Behaviour* b2 : r->gameObject().behaviours()) targets.emplace_back(b2);
    for (Ref<Behaviour>& t : targets) {
      Behaviour* beh = t.get();
      if (!beh || !beh->isActiveAndEnabled()) continue;
      if (vis) beh->onBecameVisible();
      else beh->onBecameInvisible();
    }
  }
}

void RenderSystem::render(Engine& engine) {
  if (!gfx_) return;
  // A scene switched in at the end of this frame has run no start() yet:
  // drawn now it would show its objects as the file has them (a restart's
  // pause menu, game-over and completion screens all at once) and pay its
  // first draw on the frame that built it. The screen keeps the last frame
  // one frame longer; the software renderer's window surface still holds it,
  // so presenting it again keeps the display's rhythm.
  // A frame whose draw calls are those of the frame before is neither drawn
  // nor presented: the screen already shows it (a still menu, a standing map).
  const bool holding = std::exchange(holdLastFrame_, false);
  presented_ = !holding && drawScene(engine, true);
  if (presented_) ++framesPresented_;
  auto before = std::chrono::steady_clock::now();
  if (presented_) gfx_->present();
  lastPresentSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
}

namespace {
// Everything a camera's kept backdrop shows: equal while its picture does not change.
std::string backdropKey(Rect screen, Color background, const std::vector<VideoPlayer*>& behind,
                        const std::vector<VideoPlayer*>& inFront) {
  std::string key = std::to_string(screen.x) + "," + std::to_string(screen.y) + "," + std::to_string(screen.width) +
                    "," + std::to_string(screen.height) + "," + std::to_string(background.r) + "," +
                    std::to_string(background.g) + "," + std::to_string(background.b);
  for (VideoPlayer* v : behind) key += ";" + v->stillKey();
  for (VideoPlayer* v : inFront) key += ";in front " + v->stillKey();
  return key;
}
}  // namespace

void RenderSystem::drawWorld(Engine&) {
  drawn_ = 0;
  backdropsUsed_.clear();
  refreshIndex();
  std::vector<Camera*> cams = cameras();
  std::vector<Renderer*> visible;
  for (Camera* cam : cams) {
    OrthoView view = cam->view();
    view.center = view.center + cam->pictureOffset;
    Rect screen = view.screenRect();
    Rect w = view.worldRect();
    candidates_.clear();
    index_.query(w, candidates_);
    std::sort(candidates_.begin(), candidates_.end(), [](Renderer* a, Renderer* b) { return a->order() < b->order(); });
    visible.clear();
    for (Renderer* r : candidates_)
      if (r->isActiveAndEnabled() && cam->sees(r->gameObject().layer()) && w.overlaps(r->indexedBounds_))
        visible.push_back(r);
    // A scene's first frame queues the pictures out of view ahead, so they do not pop in later.
    if (sceneStarting_)
      for (Renderer* r : renderers_)
        if (r->isActiveAndEnabled() && cam->sees(r->gameObject().layer()) && !w.overlaps(r->bounds()))
          r->prefetch(*this, view);
    std::stable_sort(visible.begin(), visible.end(), [](Renderer* a, Renderer* b) {
      if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
      float za = a->transform().position().z, zb = b->transform().position().z;
      if (za != zb) return za > zb;  // farther first
      return a->order() < b->order();
    });

    auto videosOn = [&](VideoRenderMode mode) {
      std::vector<VideoPlayer*> out;
      for (VideoPlayer* v : videoPlayers_)
        if (v->isActiveAndEnabled() && v->renderMode == mode && v->resolvedCamera() == cam) out.push_back(v);
      return out;
    };
    const Color background{cam->backgroundColor.r, cam->backgroundColor.g, cam->backgroundColor.b, 1};
    const bool clears = cam->clearFlags == CameraClear::SolidColor;
    const std::vector<VideoPlayer*> far = videosOn(VideoRenderMode::CameraFarPlane);
    const std::vector<VideoPlayer*> near = videosOn(VideoRenderMode::CameraNearPlane);
    // With no world in view the clips in front of it lie on the background too
    // (the outro behind the completion screen, the level switched off).
    const bool nearInBackdrop = visible.empty() && !near.empty();
    auto drawBackdrop = [&] {
      painter_.clip(&screen);
      if (clears)
        painter_.fillQuad({screen.x + screen.width / 2, screen.y + screen.height / 2}, {screen.width, screen.height},
                          0, background);
      for (VideoPlayer* v : far) v->drawVideo(painter_, *this, screen);
      if (nearInBackdrop)
        for (VideoPlayer* v : near) v->drawVideo(painter_, *this, screen);
    };
    if (clears && (!far.empty() || nearInBackdrop) && !painter_.hidden()) {
      StillBackdrop& kept = backdrops_[cam];
      backdropsUsed_.push_back(cam);
      const std::string key = backdropKey(screen, background, far, nearInBackdrop ? near : std::vector<VideoPlayer*>{});
      const Rect topLeft{screen.x, float(gfx_->height()) - screen.y - screen.height, screen.width, screen.height};
      kept.draw(*gfx_, key, topLeft, sprites_.pendingCount() == 0, drawBackdrop);
    } else {
      drawBackdrop();
    }
    painter_.clip(&screen);  // the clips leave none
    for (Renderer* r : visible) r->draw(painter_, *this, view);
    drawn_ += static_cast<int>(visible.size());
    if (!nearInBackdrop)
      for (VideoPlayer* v : near) v->drawVideo(painter_, *this, screen);
    painter_.clip(nullptr);
  }
  // A camera gone or no longer showing clips behind its world keeps no picture.
  std::erase_if(backdrops_, [&](const auto& entry) {
    return std::find(backdropsUsed_.begin(), backdropsUsed_.end(), entry.first) == backdropsUsed_.end();
  });
}

void RenderSystem::onSceneUnloading(Engine&) {
  sceneStarting_ = true;
  backdrops_.clear();  // by camera, and the cameras go
  // The first scene is drawn on the frame it comes in: there is no last frame to keep.
  holdLastFrame_ = !shownScene_.empty();
}

void RenderSystem::drawFrame(Engine& engine) { drawScene(engine, false); }

bool RenderSystem::drawScene(Engine& engine, bool onlyIfChanged) {
  if (!gfx_) return false;
  if (const std::string& scene = engine.scenes().activeScene().name(); scene != shownScene_) {
    if (!shownScene_.empty()) {
      sprites_.sceneChanged();
      // What the caches hold as the scene goes; the process's memory is added
      // once the heap is trimmed (reading it takes 1.6 ms, the change's frame is full).
      pictureReport_ = "Pictures after " + shownScene_ + ": " + std::to_string(sprites_.textureCount()) +
                       " textures, " + std::to_string(sprites_.textureBytes() >> 20) + " MB; " +
                       std::to_string(text_.textureCount()) + " texts, " + std::to_string(text_.textureBytes() >> 20) +
                       " MB; pictures made so far in " + std::to_string(std::lround(sprites_.rasteriseSeconds() * 1000)) +
                       " ms on the workers; ";
    }
    shownScene_ = scene;
    redrawNext_ = true;
  }
  refreshWindowSize();
  if (onlyIfChanged) gfx_->beginRecording();
  auto* ui = engine.system<UiSystem>();
  // Under a full-screen cover (the loading overlay over the next scene) the
  // world is not rasterised, only asked for its pictures and texts.
  Graphic* cover = ui ? ui->beginDraw(painter_, *this) : nullptr;
  painter_.setHidden(cover != nullptr);
  // The first camera's background covers the whole screen in most scenes; a
  // clear under it would only be painted over (in software, a pass over every pixel).
  std::vector<Camera*> cams = cameras();
  bool covered = cover != nullptr;
  if (!covered && !cams.empty() && cams.front()->clearFlags == CameraClear::SolidColor) {
    const Rect r = cams.front()->view().screenRect();
    covered = r.contains({0, 0}) && r.contains({float(width_), float(height_)});
  }
  if (!covered) gfx_->clear({0, 0, 0, 1});
  const bool starting = sceneStarting_;
  drawWorld(engine);
  sceneStarting_ = false;
  if (ui) ui->draw(painter_, *this, cover);
  if (ui && starting) ui->prefetchHidden(*this);
  painter_.setHidden(false);
  // Drawn before the caches' end of frame, which may change or drop what was drawn.
  const bool drew = !onlyIfChanged || gfx_->endRecording(std::exchange(redrawNext_, false));
  text_.endFrame();
  sprites_.endFrame(gfx_.get());
  if (sprites_.heapTrimmed() && !pictureReport_.empty()) {
    engine.log().info(pictureReport_ + "after the trim " + memoryReport());
    pictureReport_.clear();
  }
  sprites_.setUploadSliceMs(engine.scenes().asyncUpload().timeSliceMs);
  return drew;
}

bool RenderSystem::savePng(const std::string& path, std::string& error) {
  if (!gfx_) {
    error = "no renderer (headless)";
    return false;
  }
  return gfx_->savePng(path, error);
}

Vec2 RenderSystem::screenSize() const {
  // Headless, the device's screen is the one tests and the game set.
  if (!gfx_)
    if (auto* d = engine_.system<Device>()) return {float(std::max(1, d->screenWidth())), float(std::max(1, d->screenHeight()))};
  return {float(width_), float(height_)};
}

Vec2 screenSizeOf(Engine& engine) {
  if (auto* r = engine.system<RenderSystem>()) return r->screenSize();
  if (auto* d = engine.system<Device>()) return {float(std::max(1, d->screenWidth())), float(std::max(1, d->screenHeight()))};
  return {1280, 720};
}

}  // namespace wompel

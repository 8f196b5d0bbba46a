#include "platform/present/PresentationModule.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/FramePacer.h"
#include "platform/ProcessClock.h"
#include "platform/TypeRegistry.h"
#include "platform/present/Animator.h"
#include "platform/present/Camera.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Renderers.h"
#include "platform/present/SdlInput.h"
#include "platform/present/Ui.h"
#include "platform/present/KeyboardFocus.h"
#include "platform/present/UiSystem.h"
#include "platform/present/VideoPlayer.h"
#include "platform/present/audio/AudioModule.h"
#include "platform/present/audio/AudioSource.h"
#include "platform/present/device/DeviceModule.h"
#include "platform/present/UiLine.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebMainLoop.h"
#endif

namespace wompel {

void registerPresentationComponents(TypeRegistry& r) {
  r.add<Camera>()
      .add<SpriteRenderer>()
      .add<ShapeRenderer>()
      .add<Animator>()
      .add<Canvas>()
      .add<RectTransform>()
      .add<Image>()
      .add<UiLine>()
      .add<Text>()
      .add<Button>()
      .add<Toggle>()
      .add<Slider>()
      .add<InputField>()
      .add<FocusGroup>()
      .add<VideoPlayer>();
  registerAudioComponents(r);
}

namespace {
// Names repeat across component types: play is registered for AudioSource, VideoPlayer and
// Animator, stop for the first two, so a name alone does not identify a method.
void addEngineMethods(UiMethods& m) {
  m.add("play", &AudioSource::play).add("stop", &AudioSource::stop).add("setVolume", &AudioSource::setVolume);
  m.add("play", &VideoPlayer::play).add("pause", &VideoPlayer::pause).add("stop", &VideoPlayer::stop);
  m.add("play", &Animator::play);
  m.add("setValue", &Slider::setValue);
  m.add("setIsOn", &Toggle::setIsOn);
}
}  // namespace

void installPresentation(Engine& engine, const PresentationOptions& options) {
  // The RenderSystem doubles as the mark of a finished install, so a second call changes nothing.
  if (engine.system<RenderSystem>()) return;
  // Screenshot and offscreen runs count as windowless too: they get no SdlInput, and the device
  // and audio are set up as for a headless run.
  bool window = !options.headless && options.screenshotPath.empty() && !options.offscreen;
  if (window) engine.emplaceSystem<SdlInput>(options.mouseAsTouch);
  // A no-op when the app installed the device with its configuration first.
  Device& device = installDevice(engine, {.headless = !window, .screenWidth = options.width, .screenHeight = options.height});
  auto* ui = engine.emplaceSystem<UiSystem>(engine);
  addEngineMethods(ui->methods());
  auto* rs = engine.emplaceSystem<RenderSystem>(engine, options);
  // Both callbacks below keep the raw pointer rs, so the render system must outlive the device's
  // use of them. Without a Gfx there is no output to ask, and the size from the options is used
  // instead.
  if (rs->gfx()) {
    // The window is the truth for the screen size and full screen.
    device.setScreenSizeSource([rs] {
      // Asked on each call instead of being stored here, so the device follows a resize.
      Vec2 s = rs->screenSize();
      return std::pair<int, int>(static_cast<int>(s.x), static_cast<int>(s.y));
    });
    device.setFullScreenHandler([rs](bool on) { rs->setFullscreen(on); });
  } else {
    device.setHeadlessScreenSize(options.width, options.height);
  }
  installAudio(engine, !window);
}

namespace {
// What each frame of a windowed run took, and in which scene (a slow frame's cause is then findable).
struct FrameRecord {
  std::vector<double> work;             // seconds from the frame's start to its present
  std::vector<std::uint16_t> scene;     // index into sceneNames
  std::vector<std::string> sceneNames;
  void add(double seconds, const std::string& sceneName) {
    work.push_back(seconds);
    // Only a change of name adds an entry, compared with the last one alone: the scenes A, A, B, A
    // store A, B, A and the indices 0, 0, 1, 2.
    if (sceneNames.empty() || sceneNames.back() != sceneName) sceneNames.push_back(sceneName);
    // Capped so that the narrowing to 16 bits cannot wrap round to an early scene.
    scene.push_back(static_cast<std::uint16_t>(std::min<std::size_t>(sceneNames.size() - 1, 65535)));
  }
};

// A frame past this (its own work, not a late wake-up) gets a log line of where its time went.
constexpr double kSlowFrameSeconds = 0.020;

void logSlowFrame(Engine& engine, int frame, double seconds, const RenderSystem* rs) {
  const Engine::FramePhases& p = engine.lastFramePhases();
  const double present = rs ? rs->lastPresentSeconds() : 0;
  char line[320];
  std::snprintf(line, sizeof line,
                "Slow frame %d, %.1f ms in %s: input %.1f, fixed steps %.1f, starts %.1f, update %.1f, late update %.1f, "
                "end of frame %.1f, settings %.1f, draw %.1f, present %.1f",
                frame, seconds * 1e3, engine.scenes().activeScene().name().c_str(), p.input * 1e3, p.fixed * 1e3,
                p.starts * 1e3, p.update * 1e3, p.late * 1e3, p.endOfFrame * 1e3, p.settings * 1e3,
                (p.render - present) * 1e3, present * 1e3);
  engine.log().info(line);
}

void writeFrameLog(Engine& engine, const std::string& path, const FrameStats& stats, const FrameRecord& frames) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    engine.log().warn("Cannot write the frame log " + path);
    return;
  }
  std::fprintf(f, "frame,presented_ms,work_ms,scene\n");
  // Row i joins two lists filled once per frame in the same order; the loop stops at the shorter
  // one.
  for (std::size_t i = 0; i < stats.times().size() && i < frames.work.size(); ++i)
    std::fprintf(f, "%zu,%.3f,%.3f,%s\n", i, stats.times()[i] * 1000.0, frames.work[i] * 1000.0,
                 frames.sceneNames[frames.scene[i]].c_str());
  std::fclose(f);
}
}  // namespace

namespace {
// One windowed run: the desktop steps it in a paced loop, the browser once per
// animation frame (platform/web/WebMainLoop.h).
class WindowedRun {
public:
  WindowedRun(Engine& engine, const WindowedRunOptions& options)
      : engine_(engine), options_(options), clock_(FramePacer::systemClock()), pacer_(clock_) {
    rs_ = engine.system<RenderSystem>();
    gfx_ = rs_ ? rs_->gfx() : nullptr;
    refreshHz_ = gfx_ ? gfx_->displayRefreshRate() : 0;
    last_ = clock_.now();
  }

  bool running() const {
    return !engine_.quitRequested() && (options_.maxFrames <= 0 || frame_ < options_.maxFrames);
  }

  // The frame rate the game asks for now (a minimised window runs gently).
  int targetFps() const {
    int fps = engine_.time().targetFrameRate();
    auto* in = engine_.system<SdlInput>();
    if (in && in->minimised()) fps = fps > 0 ? std::min(fps, 20) : 20;
    if (fps <= 0) fps = 240;  // unthrottled still leaves the machine some air
    return fps;
  }

  // Desktop: sets the pacer (and vsync) to the target.
  void pace(int fps) {
    if (fps == pacedFps_) return;
    pacedFps_ = fps;
    pacer_.setTargetFrameRate(fps);
    bool vsync = gfx_ && FramePacer::vsyncPaces(fps, refreshHz_) && gfx_->setVsync(true);
    if (gfx_ && !vsync && gfx_->vsync()) gfx_->setVsync(false);
    pacer_.setVsync(refreshHz_, vsync);
    engine_.log().info("Frame pacing: " + std::to_string(fps) + " fps" +
                       (gfx_ ? " (" + gfx_->rendererName() + " renderer)" : std::string()) + " by " +
                       (vsync ? "vsync at " + std::to_string(refreshHz_) + " Hz" : std::string("timer")) +
                       (refreshHz_ > 0 && !vsync ? " (display " + std::to_string(refreshHz_) + " Hz)" : ""));
  }

  void frame() {
    pacer_.frameStarted();
    double start = clock_.now();
    engine_.runFrame(static_cast<float>(start - last_));  // ends with the present
    last_ = start;
    double presented = clock_.now();
    stats_.addFrame(presented);
    if (!options_.frameLog.empty()) record_.add(presented - start, engine_.scenes().activeScene().name());
    if (frame_ > 0 && presented - start > kSlowFrameSeconds) logSlowFrame(engine_, frame_, presented - start, rs_);
    if (frame_ == 0) {
      char line[80];
      std::snprintf(line, sizeof line, "First frame presented %.1f ms after start", millisSinceProcessStart());
      engine_.log().info(line);
    }
    ++frame_;
  }

  // A frame that presented nothing (a still screen) waits for the timer, without a spin.
  void wait() { pacer_.wait(rs_ ? rs_->lastPresentSeconds() : 0, !rs_ || rs_->presentedLastFrame()); }
  // Seconds since the last frame started (the browser skips animation frames that come too soon).
  double sinceLastFrame() const { return clock_.now() - last_; }

  void finish() {
    FrameStats::Summary s = stats_.summary(1.0);
    if (s.count > 0) {
      char line[240];
      std::snprintf(line, sizeof line,
                    "Frame pacing after the first second: %zu frames, mean %.2f ms, p99 %.2f ms, max %.2f ms, %zu over 20 ms; "
                    "%ld of all %zu frames drawn (the rest were still)",
                    s.count, s.meanMs, s.p99Ms, s.maxMs, s.over20Ms, rs_ ? rs_->framesPresented() : 0L, stats_.frames());
      engine_.log().info(line);
    }
    if (!options_.frameLog.empty()) writeFrameLog(engine_, options_.frameLog, stats_, record_);
  }

private:
  Engine& engine_;
  WindowedRunOptions options_;
  FramePacer::Clock clock_;
  FramePacer pacer_;
  FrameStats stats_;
  FrameRecord record_;
  RenderSystem* rs_ = nullptr;
  Gfx* gfx_ = nullptr;
  int refreshHz_ = 0;
  int pacedFps_ = 0;
  int frame_ = 0;
  double last_ = 0;
};
}  // namespace

void runWindowed(Engine& engine, const WindowedRunOptions& options) {
#ifdef __EMSCRIPTEN__
  // The page lives on after main: the run is never destroyed.
  auto* run = new WindowedRun(engine, options);
  web::runEveryAnimationFrame([run] {
    if (!run->running()) {
      run->finish();
      return false;
    }
    // The browser paces by its animation frames; a game asking for fewer
    // frames than the display shows skips the ones that come too early.
    if (run->sinceLastFrame() < 0.9 / run->targetFps()) return true;
    run->frame();
    return true;
  });
#else
  WindowedRun run(engine, options);
  while (run.running()) {
    run.pace(run.targetFps());
    run.frame();
    run.wait();
  }
  run.finish();
#endif
}

bool runScreenshot(Engine& engine, const std::string& path, int frames) {
  auto* rs = engine.system<RenderSystem>();
  if (!rs || !rs->gfx()) {
    engine.log().error("Screenshot: no renderer available");
    return false;
  }
  // Steps a fixed 1/60 s whatever the real time, so 90 frames are 1.5 s of game time; zero or
  // negative counts still run one frame.
  engine.headlessRun(std::max(1, frames), 1.0f / 60.0f);
  // Draws the final state before savePng reads the picture back.
  rs->drawFrame(engine);
  std::string err;
  if (!rs->savePng(path, err)) {
    engine.log().error("Screenshot: cannot write " + path + ": " + err);
    return false;
  }
  engine.log().info("Screenshot written: " + path);
  return true;
}

}  // namespace wompel

#include "platform/present/PresentationModule.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/Engine.h"
#include "platform/TypeRegistry.h"
#include "platform/present/Animator.h"
#include "platform/present/Camera.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Renderers.h"
#include "platform/present/SdlInput.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"
#include "platform/present/VideoPlayer.h"
#include "platform/present/audio/AudioModule.h"
#include "platform/present/audio/AudioSource.h"
#include "platform/present/device/DeviceModule.h"
#include "platform/present/UiLine.h"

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
      .add<VideoPlayer>();
  registerAudioComponents(r);
}

namespace {
void addEngineMethods(UiMethods& m) {
  m.add("play", &AudioSource::play).add("stop", &AudioSource::stop).add("setVolume", &AudioSource::setVolume);
  m.add("play", &VideoPlayer::play).add("pause", &VideoPlayer::pause).add("stop", &VideoPlayer::stop);
  m.add("play", &Animator::play);
  m.add("setValue", &Slider::setValue);
  m.add("setIsOn", &Toggle::setIsOn);
}
}  // namespace

void installPresentation(Engine& engine, const PresentationOptions& options) {
  if (engine.system<RenderSystem>()) return;
  bool window = !options.headless && options.screenshotPath.empty() && !options.offscreen;
  if (window) engine.emplaceSystem<SdlInput>(options.mouseAsTouch);
  // A no-op when the app installed the device with its configuration first.
  Device& device = installDevice(engine, {.headless = !window, .screenWidth = options.width, .screenHeight = options.height});
  auto* ui = engine.emplaceSystem<UiSystem>(engine);
  addEngineMethods(ui->methods());
  auto* rs = engine.emplaceSystem<RenderSystem>(engine, options);
  if (rs->gfx()) {
    // The window is the truth for the screen size and full screen.
    device.setScreenSizeSource([rs] {
      Vec2 s = rs->screenSize();
      return std::pair<int, int>(static_cast<int>(s.x), static_cast<int>(s.y));
    });
    device.setFullScreenHandler([rs](bool on) { rs->setFullscreen(on); });
  } else {
    device.setHeadlessScreenSize(options.width, options.height);
  }
  installAudio(engine, !window);
}

void runWindowed(Engine& engine) {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  while (!engine.quitRequested()) {
    auto start = Clock::now();
    float dt = std::chrono::duration<float>(start - last).count();
    last = start;
    engine.runFrame(dt);
    int fps = engine.time().targetFrameRate();
    auto* in = engine.system<SdlInput>();
    // A minimised window still runs the game, but gently.
    if (in && in->minimised()) fps = fps > 0 ? std::min(fps, 20) : 20;
    if (fps <= 0) fps = 240;  // unthrottled still leaves the machine some air
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps)));
  }
}

bool runScreenshot(Engine& engine, const std::string& path, int frames) {
  auto* rs = engine.system<RenderSystem>();
  if (!rs || !rs->gfx()) {
    engine.log().error("Screenshot: no renderer available");
    return false;
  }
  engine.headlessRun(std::max(1, frames), 1.0f / 60.0f);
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

#include "app/HeadlessRunner.h"

#include <csignal>
#include <ostream>

#include "app/CommandLine.h"
#include "app/Config.h"
#include "app/EmbeddedServer.h"
#include "app/RegisterBehaviours.h"
#include "platform/Engine.h"
#include "platform/FileSettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"

namespace wompel {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void onStopSignal(int) { gStopSignal = 1; }

// Quits on SIGINT/SIGTERM and lets the settings file catch up with writes.
class AppSystem : public EngineSystem {
public:
  explicit AppSystem(FileSettingsStore& settings) : settings_(settings) {}
  void beginFrame(Engine& engine) override {
    if (gStopSignal) engine.requestQuit();
  }
  void afterLateUpdate(Engine& engine) override { settings_.flushIfDirty(engine.time().unscaledTime()); }

private:
  FileSettingsStore& settings_;
};

}  // namespace

int runHeadlessFrames(Engine& engine, int frames, float frameTime) {
  int ran = 0;
  while (ran < frames && !engine.quitRequested()) {
    engine.runFrame(frameTime);
    ++ran;
  }
  return ran;
}

int runGame(const std::string& program, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLineResult parsed = parseCommandLine(args);
  if (!parsed.ok()) {
    err << program << ": " << parsed.error << "\n" << usageText(program);
    return 2;
  }
  const CommandLine& cl = parsed.options;
  if (cl.help) {
    out << usageText(program);
    return 0;
  }

  WarningSink warn = [&err](const std::string& line) { err << "[warn] " << line << "\n"; };
  Config config = Config::load(cl.configFile.empty() ? Config::defaultFile() : std::filesystem::path(cl.configFile),
                               systemEnv, warn);
  cl.applyTo(config);
  std::filesystem::path dataDir = config.dataFolder();
  std::string dirError;
  if (!ensureDirectory(dataDir, &dirError)) warn("Cannot create the data folder: " + dirError);

  FileSettingsStore settings(FileSettingsStore::fileIn(dataDir), warn);
  if (cl.dumpSettings && !cl.frames) {
    out << settings.toJson() << "\n";
    return 0;
  }

  EngineOptions eo;
  eo.settings = &settings;
  eo.headless = cl.headless || !cl.screenshot.empty();
  eo.logFile = (dataDir / "wompelcar.log").string();
  Engine engine(eo);
  registerBehaviours(engine.types());

  installPhysics(engine);
  PresentationOptions po;
  po.headless = cl.headless;
  po.width = config.windowWidth;
  po.height = config.windowHeight;
  po.fullscreen = config.fullscreen;
  po.screenshotPath = cl.screenshot;
  po.screenshotAfterFrames = cl.afterFrames.value_or(0);
  size_t systemsBefore = engine.systemCount();
  installPresentation(engine, po);
  bool windowed = !cl.headless && cl.screenshot.empty();
  if (windowed && engine.systemCount() == systemsBefore) {
    err << "No window available yet: running headless.\n";
    windowed = false;
  }
  engine.emplaceSystem<AppSystem>(settings);
  // Declared after the engine, so the embedded server stops before the engine goes.
  auto network = EmbeddedServer::install(engine, config, dataDir, cl.frames.has_value() || !cl.screenshot.empty());

  std::string scene = cl.scene;
  if (scene.empty()) {
    if (engine.scenes().sceneCountInBuildSettings() == 0) {
      err << program << ": no scene given and assets/scenes/build.json lists none\n";
      return 1;
    }
    scene = engine.scenes().buildList().front();
  }
  if (!engine.scenes().loadScene(scene)) {
    err << program << ": cannot start with scene \"" << scene << "\" (see the log)\n";
    return 1;
  }

  gStopSignal = 0;
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  if (!cl.screenshot.empty()) {
    // Fixed frame time, so the picture is the same on every run.
    runHeadlessFrames(engine, cl.afterFrames.value_or(0) + 1);
  } else if (cl.frames) {
    runHeadlessFrames(engine, *cl.frames);
  } else {
    engine.runLoop();
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  settings.flush();
  if (cl.dumpSettings) out << settings.toJson() << "\n";
  return 0;
}

}  // namespace wompel

#include "app/HeadlessRunner.h"

#include <csignal>
#include <ostream>

#include "app/CommandLine.h"
#include "app/RaceLoop.h"
#include "app/RaceReplay.h"
#include "app/Config.h"
#include "app/EmbeddedServer.h"
#include "menu/MenuLinks.h"
#include "app/GameAssembly.h"
#include "data/LevelCatalogue.h"
#include "map/loadingSceneManager.h"
#include "net/ScoreServerLink.h"
#include "platform/Engine.h"
#include "platform/FileSettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/device/DeviceModule.h"
#include "race/Autopilot.h"
#include "platform/present/RenderSystem.h"
#include "version/Version.h"

namespace wompel {

namespace {

constexpr double kQuitWaitSeconds = 5;

volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void onStopSignal(int) { gStopSignal = 1; }

// Quits on SIGINT/SIGTERM; the frame loop then ends normally and the settings are saved.
class AppSystem : public EngineSystem {
public:
  void beginFrame(Engine& engine) override {
    if (gStopSignal) engine.requestQuit();
  }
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
  if (cl.version) {
    out << versionLine("wompelcar") << "\n";
    return 0;
  }
  // Races recorded and run again headless, in any build (the browser's too),
  // so a record made by one build can be checked by another.
  if (!cl.recordRace.empty()) {
    const std::string scene = cl.scene.empty() ? levelSceneName(levelName(0)) : cl.scene;
    std::string error;
    if (!writeRaceRecord(cl.recordRace, scene, error)) {
      err << program << ": " << error << "\n";
      return 1;
    }
    out << "recorded " << scene << " into " << cl.recordRace << "\n";
    return 0;
  }
  if (!cl.verifyRace.empty()) {
    std::string verdict;
    const bool same = checkRaceRecord(cl.verifyRace, verdict);
    (same ? out : err) << verdict << "\n";
    return same ? 0 : 1;
  }

  // Warnings from before the engine (and its log) exist are held and then
  // written to the log, so the log file has them too.
  std::vector<std::string> early;
  WarningSink warn = [&early](const std::string& line) { early.push_back(line); };
  Config config = Config::load(cl.configPath(), systemEnv, warn);
  cl.applyTo(config);
  std::filesystem::path dataDir = config.dataFolder();
  std::string dirError;
  if (!ensureDirectory(dataDir, &dirError)) warn("Cannot create the data folder: " + dirError);

  const std::filesystem::path settingsFile = FileSettingsStore::fileIn(dataDir);
  if (cl.dumpSettings && !cl.frames) {
    FileSettingsStore settings(settingsFile, warn);
    for (const std::string& line : early) err << "[warn] " << line << "\n";
    out << settings.toJson() << "\n";
    return 0;
  }

  // The engine owns the settings store: it saves pending writes every frame
  // (after a short delay) and logs the store's warnings.
  const bool windowed = !cl.headless && cl.screenshot.empty();
  EngineOptions eo;
  eo.settingsFile = settingsFile;
  // A window keeps drawing (the loading overlay) while the next scene is read;
  // headless and screenshot runs wait for the read, so they repeat exactly.
  eo.waitForBackgroundReads = !windowed;
  eo.waitForBackgroundWrites = !windowed;
  eo.headless = cl.headless || !cl.screenshot.empty();
  eo.logFile = (dataDir / "wompelcar.log").string();
#ifdef __EMSCRIPTEN__
  // In the browser the frame loop goes on after this function has left (the
  // page's animation frames call it), and this function's stack with it: the
  // engine lives as long as the page.
  Engine& engine = *new Engine(eo);
#else
  Engine engine(eo);
#endif
  for (const std::string& line : early) engine.log().warn(line);
  // The device with the data folder (analytics.jsonl) and the server it probes.
  DeviceOptions device;
  device.headless = !windowed;
  device.serverUrl = config.usesEmbeddedServer() ? std::string() : config.serverUrl;
  device.offline = config.offline;
  device.dataDir = dataDir.string();
  device.screenWidth = config.windowWidth;
  device.screenHeight = config.windowHeight;
  PresentationOptions po;
  po.headless = cl.headless;
  po.width = config.windowWidth;
  po.height = config.windowHeight;
  po.fullscreen = config.fullscreen;
  po.renderer = parseRendererChoice(config.renderer).value_or(RendererChoice::Auto);
  po.screenshotPath = cl.screenshot;
  po.screenshotAfterFrames = cl.afterFrames.value_or(0);
  installGame(engine, device, po);
  auto* render = engine.system<RenderSystem>();
  if (windowed && (!render || !render->gfx())) {
    err << program << ": cannot open a window (see the log); --headless or --screenshot run without one\n";
    return 1;
  }
  engine.emplaceSystem<AppSystem>();
  engine.emplaceSystem<MenuLinks>(config.imprintUrl, config.privacyUrl, config.storeUrl);
  // A headless bot race without a frame count runs flat out and ends with the race.
  const bool botRace = cl.autopilot && !cl.raceLoop && cl.headless && !cl.frames && cl.screenshot.empty();
  if (cl.autopilot) {
    AutopilotOptions ao;
    ao.driver = parseAutopilotDriver(cl.autopilotDriver).value_or(AutopilotDriver::Expert);
    ao.quitWhenRaceEnds = botRace;
    installAutopilot(engine, ao);
    if (cl.raceLoop) installRaceLoop(engine);
  }
  // Declared after the engine, so the embedded server stops before the engine goes.
  auto network = EmbeddedServer::install(engine, config, dataDir, cl.frames.has_value() || !cl.screenshot.empty());

  std::string scene = cl.scene;
  // The bot drives races: without a scene it takes the first level, not the menu
  // (where a headless bot run would idle for its ten minutes and end with nothing).
  if (scene.empty() && cl.autopilot) scene = levelSceneName(levelName(0));
  const bool skipsFirstScene = !scene.empty();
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
  // A start in another scene skips the first one; its frame rate holds all the same.
  if (skipsFirstScene) engine.time().setTargetFrameRate(loadingSceneManager::kTargetFrameRate);

  gStopSignal = 0;
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  bool shotOk = true;
  if (!cl.screenshot.empty()) {
    // Fixed frame time, so the picture is the same on every run; --frames counts like --after-frames.
    shotOk = runScreenshot(engine, cl.screenshot, cl.afterFrames.value_or(cl.frames.value_or(0)));
    if (!shotOk) err << program << ": cannot write the screenshot " << cl.screenshot << " (see the log)\n";
  } else if (windowed) {
    runWindowed(engine, {.maxFrames = cl.frames.value_or(0), .frameLog = cl.frameLog});
  } else if (cl.frames) {
    runHeadlessFrames(engine, *cl.frames);
  } else if (botRace) {
    runHeadlessFrames(engine, 60 * 60 * 10);  // ten minutes of race time at most
  } else {
    runWindowed(engine);  // headless in real time, until a signal or a quit
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  // Writes still on their way (the bot race quits right after its posts) get
  // a few seconds; what is still unsent then waits in the send queue.
  if (auto* link = engine.system<ScoreServerLink>()) link->drain(engine, kQuitWaitSeconds);
  engine.settings().flush();
  if (cl.dumpSettings) out << engine.settings().toJson() << "\n";
  return shotOk ? 0 : 1;
}

}  // namespace wompel

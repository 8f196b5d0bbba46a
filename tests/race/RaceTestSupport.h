#pragma once
// The brewery level, headless: physics, presentation (headless audio and
// device), the game's behaviours, an in-memory settings store, scripted input
// and a log capture. Frames are one physics step long.
//
// By default the scene comes from tests/data/race: the shipped level scene
// (the same template, car, pickups, checkpoints and finish) on a fixed track of
// its own, so that work on the shipped track does not move these tests.
// realLevel() loads the shipped scene itself.
#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/GameAssembly.h"
#include "net/NetFixture.h"
#include "net/ScoreServerLink.h"
#include "platform/http/HttpClient.h"
#include "net/protocol/GhostJson.h"
#include "server/RunCheck.h"
#include "server/ScoreServer.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/MemorySettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/Camera.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/VideoPlayer.h"
#include "platform/present/device/Device.h"
#include "platform/present/device/DeviceModule.h"
#include "race/IngameManager.h"
#include "support/EngineTestSupport.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel::test {

struct RaceOptions {
  std::string scene = "levelBrauerei";
  // Empty: the real assets; else tests/data/<area> (scenes of its own beside the real prefabs).
  std::string assetArea = "race";
  bool music = true;
  bool online = true;
  bool challenge = false;
  int screenWidth = 1920, screenHeight = 1080;
  // Draw with the software renderer (pictures of the screens).
  bool offscreen = false;
  // Runs before the scene loads (stored settings, extra systems).
  std::function<void(Engine&, MemorySettingsStore&)> before;
  // The real score server on 127.0.0.1 with a fresh database (and the shipped
  // bot runs): challenge races ask it for their opponent. Runs before `before`.
  // A challenge race gets it unless `stallingServer` is set: a listener that
  // takes every request and never answers (a search that goes on and on).
  bool server = false;
  bool stallingServer = false;
  // Set: a stand-in server that answers every ghost request with this text
  // (status 200), for replies the real server never gives.
  std::optional<std::string> ghostReply;
  std::function<void(server::ScoreServer&)> beforeServerStart;
};

inline const std::string kRaceToken = "R4c3T0k3nR4c3T0k3nR4c3T0k3nR4c3T0k3nR4c3T0k3nR4c3T0k3nR4c3T0k3";

// Answers the ghost request with a fixed body; every other request with "{}".
class FixedGhostServer {
public:
  explicit FixedGhostServer(std::string body) : body_(std::move(body)) {
    // The first request of a connection must arrive within this time too; a
    // test that draws every frame may take long between two network steps.
    server_.set_keep_alive_timeout(5);
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(body_, "application/json");
    });
    server_.Post(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FixedGhostServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::atomic<int> requests{0};

private:
  std::string body_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// A successful ghost reply with this ghost text, as the score server writes it.
inline std::string ghostRecord(const std::string& ghost, const std::string& nickname = "Anna#4711") {
  Ghost g;
  g.success = true;
  g.nickname = nickname;
  g.points = 300;
  g.ghost = ghost;
  return writeGhostRecord(g);
}

inline Button* buttonAt(GameObject* o) { return o ? o->getComponent<Button>() : nullptr; }

// The ghost reply the real server gives for the brewery when nobody has
// played it: the shipped bot run. For tests whose frames are slow (drawing):
// the stand-in server waits longer for a request than the real one.
inline std::string shippedBotReply() {
  const auto data = server::LevelData::load(server::LevelData::defaultDir());
  const server::LevelFacts* brewery = data->find("Brauerei1");
  if (!brewery || !brewery->bot) return "{}";
  Ghost g;
  g.success = true;
  g.nickname = brewery->bot->nickname;
  g.points = static_cast<int32_t>(brewery->bot->points);
  g.ghost = brewery->bot->ghost;
  return writeGhostRecord(g);
}

// A fresh folder for one test's server database.
inline std::filesystem::path raceScratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info ? info->test_suite_name() : "race") + "." + (info ? info->name() : "x") + "." +
                     std::to_string(::getpid());
  for (char& c : name)
    if (c == '/') c = '_';
  auto dir = std::filesystem::temp_directory_path() / "wompel-race-tests" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline RaceOptions realLevel() {
  RaceOptions o;
  o.assetArea.clear();
  return o;
}

// The texts a video player shows on its clip's last frame, its parameters filled in.
inline std::vector<std::string> lastFrameTexts(Engine& engine, VideoPlayer& vp) {
  std::vector<std::string> out;
  auto* rs = engine.system<RenderSystem>();
  VideoClipPtr clip = rs ? rs->videos().get(vp.clip) : nullptr;
  if (!clip) return out;
  std::map<std::string, std::string> params;
  for (const VideoParam& p : vp.parameters) params[p.name] = p.value;
  for (const VideoDrawItem& item : evaluateVideoFrame(*clip, static_cast<int>(vp.frameCount()) - 1))
    if (item.layer && item.layer->kind == VideoLayerKind::Text) out.push_back(substituteVideoText(item.layer->text, params));
  return out;
}

// The sprites a video player draws on a frame of its clip, parameters filled
// in (empty ones left out), with each layer's alpha.
inline std::vector<std::pair<std::string, float>> drawnSprites(Engine& engine, VideoPlayer& vp, int frame) {
  std::vector<std::pair<std::string, float>> out;
  auto* rs = engine.system<RenderSystem>();
  VideoClipPtr clip = rs ? rs->videos().get(vp.clip) : nullptr;
  if (!clip) return out;
  std::map<std::string, std::string> params;
  for (const VideoParam& p : vp.parameters) params[p.name] = p.value;
  for (const VideoDrawItem& item : evaluateVideoFrame(*clip, frame)) {
    if (!item.layer || item.layer->kind != VideoLayerKind::Sprite) continue;
    const std::string name = substituteVideoText(item.layer->sprite, params);
    if (!name.empty()) out.emplace_back(name, item.alpha);
  }
  return out;
}

inline bool showsText(const std::vector<std::string>& texts, const std::string& wanted) {
  return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

struct RaceWorld {
  std::filesystem::path scratch;
  std::unique_ptr<server::ScoreServer> scoreServer;
  std::unique_ptr<nettest::RawListener> stalling;  // accepts, never answers
  std::unique_ptr<FixedGhostServer> fixed;
  std::string serverBase;  // ".../api/v2/" of the test's server
  MemorySettingsStore settings;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LogCapture> log;
  ScriptedInput* input = nullptr;
  Device* device = nullptr;

  explicit RaceWorld(RaceOptions o = {}) {
    EngineOptions eo = o.assetArea.empty() ? EngineOptions{} : optionsWithAssets(o.assetArea);
    eo.settings = &settings;
    engine = std::make_unique<Engine>(eo);
    log = std::make_unique<LogCapture>(engine->log());
    settings.setInt("ValdoreckWompelCarMusic", o.music ? 1 : 0);
    settings.setInt("ValdoreckWompelCarSounds", 1);
    settings.setInt("isMultiplayerActive", o.challenge ? 1 : 0);
    DeviceOptions d;
    d.offline = !o.online;
    d.screenWidth = o.screenWidth;
    d.screenHeight = o.screenHeight;
    PresentationOptions po;
    po.width = o.screenWidth;
    po.height = o.screenHeight;
    po.offscreen = o.offscreen;
    device = &installGame(*engine, d, po);
    input = engine->emplaceSystem<ScriptedInput>();
    if (o.ghostReply) {
      fixed = std::make_unique<FixedGhostServer>(*o.ghostReply);
      connect("http://127.0.0.1:" + std::to_string(fixed->port()) + "/api/v2/");
    } else if (o.stallingServer) {
      stalling = std::make_unique<nettest::RawListener>();
      connect("http://127.0.0.1:" + std::to_string(stalling->port()) + "/api/v2/");
    } else if (o.server || o.challenge) {
      startServer(o);
    }
    if (o.before) o.before(*engine, settings);
    EXPECT_TRUE(engine->scenes().loadScene(o.scene)) << o.scene;
    engine->runFrame(0);  // the scene comes in at the end of this frame
    engine->runFrame(0);  // and starts in this one
  }

  ~RaceWorld() {
    if (auto* http = engine ? engine->system<HttpSystem>() : nullptr) http->closeConnections();
    if (scoreServer) scoreServer->stop();
    if (!scratch.empty()) std::filesystem::remove_all(scratch);
  }

  void startServer(const RaceOptions& o) {
    scratch = raceScratch();
    scoreServer = std::make_unique<server::ScoreServer>();
    if (o.beforeServerStart) o.beforeServerStart(*scoreServer);
    server::ServerOptions so;
    so.port = 0;
    so.dbPath = (scratch / "scores.db").string();
    so.apiToken = kRaceToken;
    so.threads = 2;
    so.log = [](std::string_view) {};
    const int port = scoreServer->start(so);
    connect("http://127.0.0.1:" + std::to_string(port) + "/api/v2/");
  }

  void connect(const std::string& base) {
    serverBase = base;
    HttpSettings hs;
    hs.headlessWaitMillis = 2;
    engine->emplaceSystem<HttpSystem>(engine->log(), hs);
    engine->emplaceSystem<ScoreServerLink>(ScoreServerSettings{serverBase, kRaceToken, {}});
  }

  // Frames until the condition holds, for at most `seconds` of real time
  // (the server answers in real time, the race counts frames).
  bool waitReal(const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
      engine->runFrame(step());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
  }

  float step() const { return engine->time().fixedDeltaTime(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->runFrame(step());
  }
  // Runs frames until the condition holds; false after `limit` frames.
  bool until(const std::function<bool()>& done, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      engine->runFrame(step());
    }
    return done();
  }
  // The next frame number of the scripted input.
  uint64_t nextFrame() const { return input->framesSeen() + 1; }
  void press(Key key) {
    input->press(nextFrame(), key);
    frames(1);
  }
  void tap(Vec2 pixels = {10, 10}) {
    input->tap(nextFrame(), pixels);
    frames(1);
  }

  // Draws the current frame into a PNG; the path, or empty when nothing could be drawn.
  std::string shoot(const std::string& name) { return shootFrame(*engine, "race-screens", name); }

  IngameManager& igm() { return *engine->findWithTag("IngameManager")->getComponent<IngameManager>(); }
  GameObject* car() { return igm().WompelCar.get(); }
  WompelCarMovement& ctl() { return *car()->getComponent<WompelCarMovement>(); }
  bool racing() { return igm().level && igm().level->activeInHierarchy(); }
  bool active(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
  // Intro to the running race.
  bool runIntro() { return until([this] { return racing(); }, 1000); }
  // From the running race: three quick crashes, the game-over clip skipped, the popup up.
  bool reachGameOverPopup() {
    IngameManager& m = igm();
    m.crashingDelay = 0.1f;
    for (int i = 0; i < 3; ++i) {
      m.crash();
      if (!until([&] { return !m.isCrashed || m.isGameOver; }, 100)) return false;
    }
    frames(2);
    press(Key::F6);
    return until([&] { return active(m.gameOverPopup); }, 50);
  }
  bool logged(std::string_view text) const { return log->contains(text); }
  int events(const std::string& name) const { return trackedCount(device->trackedEvents(), name); }
};

}  // namespace wompel::test

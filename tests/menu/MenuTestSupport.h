#pragma once
// The shipped menu scene, headless: presentation (headless audio and device),
// the game's behaviours, an in-memory settings store, scripted input and a log
// capture; optionally the real score server in-process on 127.0.0.1 (or any
// other base URL, for servers that misbehave).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <functional>
#include <memory>
#include <string>

#include "app/GameAssembly.h"
#include "audio/AudioManager.h"
#include "data/SettingsKeys.h"
#include "menu/MainMenuManager.h"
#include "menu/PlayerAndSettings.h"
#include "menu/tutorialManager.h"
#include "net/ScoreServerLink.h"
#include "net/WebRequest.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/MemorySettingsStore.h"
#include "platform/http/HttpClient.h"
#include "platform/present/Camera.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"
#include "platform/present/VideoPlayer.h"
#include "platform/present/device/Device.h"
#include "platform/present/device/DeviceModule.h"
#include "server/ScoreServer.h"
#include "support/EngineTestSupport.h"

namespace wompel::test {

inline const std::string kMenuToken = "M3nuT0k3nM3nuT0k3nM3nuT0k3nM3nuT0k3nM3nuT0k3nM3nuT0k3nM3nuT0k3";

enum class Player { Fresh, Registered };

struct MenuOptions {
  Player player = Player::Registered;
  bool online = true;
  // Start the real score server; else `serverUrl` (empty: no server at all).
  bool realServer = false;
  std::string serverUrl;
  int screenWidth = 1920, screenHeight = 1080;
  bool offscreen = false;  // draw with the software renderer (screenshots)
  // Runs before the scene loads (stored settings, resources).
  std::function<void(Engine&, MemorySettingsStore&)> before;
  // Runs once the menu scene is in, before its behaviours start.
  std::function<void(Engine&)> loaded;
  std::string assetDir;  // empty: the real assets
  // Start in the game's first scene, which writes the start-up keys itself and
  // brings the menu in behind the loading overlay.
  bool fromFirstScene = false;
};

inline std::filesystem::path scratchDir(const std::string& what) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + what + "." + std::to_string(::getpid());
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  auto dir = std::filesystem::temp_directory_path() / "wompel-menu-tests" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The shipped assets, linked into a scratch folder, with a text folder of our
// own: `blacklist` is written as its blocklist unless it is nullopt.
inline std::string assetsWithBlacklist(const std::filesystem::path& into, std::optional<std::string> blacklist) {
  namespace fs = std::filesystem;
  const char* env = std::getenv("WOMPEL_ASSET_DIR");
  const fs::path real = env ? fs::path(env) : fs::path("assets");
  fs::create_directories(into / "text");
  for (const auto& entry : fs::directory_iterator(real)) {
    if (entry.path().filename() != "text") fs::create_directory_symlink(fs::absolute(entry.path()), into / entry.path().filename());
  }
  if (blacklist) {
    std::ofstream out(into / "text" / "blacklist.txt", std::ios::binary);
    out << *blacklist;
  }
  return into.string();
}

// Settings in memory that count how often they were written to disk.
struct MenuSettings : MemorySettingsStore {
  void flush() override { ++flushes; }
  int flushes = 0;
};

struct MenuWorld {
  MenuSettings settings;
  std::filesystem::path dir;
  server::ScoreServer server;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LogCapture> log;
  ScriptedInput* input = nullptr;
  Device* device = nullptr;
  HttpSystem* http = nullptr;

  explicit MenuWorld(MenuOptions o = {}) {
    dir = scratchDir("menu");
    EngineOptions eo;
    if (!o.assetDir.empty()) eo.assetDir = o.assetDir;
    eo.settings = &settings;
    engine = std::make_unique<Engine>(eo);
    log = std::make_unique<LogCapture>(engine->log());
    // What the first scene writes at every start.
    if (!o.fromFirstScene) {
      settings.setInt(keys::Music, 1);
      settings.setInt(keys::Sounds, 1);
      settings.setString(keys::HasRecentlyPlayed, keys::TextFalse);
    }
    if (o.player == Player::Registered) {
      settings.setString(keys::HasRecentlyPlayed, keys::TextTrue);
      settings.setString(keys::HasAlreadyPlayed, keys::TextTrue);
      settings.setString(keys::PlayerNameWithHashtag, "Anna#1234");
    }
    DeviceOptions d;
    d.offline = !o.online;
    d.screenWidth = o.screenWidth;
    d.screenHeight = o.screenHeight;
    d.dataDir = dir.string();
    PresentationOptions po;
    po.width = o.screenWidth;
    po.height = o.screenHeight;
    po.offscreen = o.offscreen;
    device = &installGame(*engine, d, po);
    input = engine->emplaceSystem<ScriptedInput>();
    HttpSettings hs;
    hs.headlessWaitMillis = 2;
    http = engine->emplaceSystem<HttpSystem>(engine->log(), hs);
    std::string url = o.serverUrl;
    if (o.realServer) {
      const int port = server.start("127.0.0.1", 0, (dir / "scores.db").string(), kMenuToken);
      url = "http://127.0.0.1:" + std::to_string(port) + "/api/v2/";
    }
    if (!url.empty()) engine->emplaceSystem<ScoreServerLink>(ScoreServerSettings{url, kMenuToken, dir / PlayerSecrets::kFileName});
    if (o.before) o.before(*engine, settings);
    EXPECT_TRUE(engine->scenes().loadScene(o.fromFirstScene ? "startScene" : "MenuScene"));
    engine->runFrame(0);  // the scene comes in at the end of this frame
    if (o.loaded && !o.fromFirstScene) o.loaded(*engine);
    engine->runFrame(0);  // and starts in this one
    if (o.fromFirstScene) {
      EXPECT_TRUE(until([this] { return engine->scenes().activeScene().name() == "MenuScene"; }));
      frames(1);
    }
  }
  ~MenuWorld() {
    http->closeConnections();  // else the server's stop waits for the kept-alive connection
    server.stop();
    log.reset();
    engine.reset();
    std::filesystem::remove_all(dir);
  }

  static constexpr float kStep = 1.0f / 60.0f;
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->runFrame(kStep);
  }
  // Runs frames until the condition holds; false after `seconds` of real time.
  bool until(const std::function<bool()>& done, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      engine->runFrame(kStep);
    }
    return true;
  }
  uint64_t nextFrame() const { return input->framesSeen() + 1; }
  void press(Key key) {
    input->press(nextFrame(), key);
    frames(3);
  }
  void tap(Vec2 pixels) {
    input->tap(nextFrame(), pixels);
    frames(3);
  }
  // A drag of `frames` frames from `from` to `to`, and the frames to release it.
  void swipe(Vec2 from, Vec2 to, int n = 6) {
    input->swipe(nextFrame(), from, to, n);
    frames(n + 4);
  }

  MainMenuManager& menu() { return *engine->findWithTag("MainMenuManager")->getComponent<MainMenuManager>(); }
  PlayerAndSettings& board() { return *engine->findWithTag("PlayerAndSettings")->getComponent<PlayerAndSettings>(); }
  WebRequest& web() { return *menu().wr; }
  GameObject* object(const std::string& path) { return engine->scenes().activeScene().findPath(path); }
  bool shown(const Ref<GameObject>& o) const { return o && o->activeInHierarchy(); }
  // The only switchable panel shown, by name; "" when none.
  std::string front() {
    GameObject* f = menu().frontPanel();
    return f ? f->name() : "";
  }
  // Screen centre of a UI object.
  Vec2 centreOf(const std::string& path) {
    engine->system<UiSystem>()->layoutAll();
    auto* rt = object(path)->getComponent<RectTransform>();
    Vec2 c[4];
    rt->worldCorners(c);
    return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
  }
  void click(const std::string& path) { tap(centreOf(path)); }
  std::string text(const std::string& path) { return object(path)->getComponent<Text>()->text; }
  void type(const std::string& name) { menu().loginNameField->text = name; }

  std::string stored(const char* key) const { return settings.getString(key); }
  bool logged(std::string_view text) const { return log->contains(text); }
  int events(const std::string& name) const { return trackedCount(device->trackedEvents(), name); }

  // Draws the current frame into a PNG under the build folder; the path, or empty.
  std::string shoot(const std::string& name) { return shootFrame(*engine, "menu-screens", name); }
};

}  // namespace wompel::test

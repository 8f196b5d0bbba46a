// The opening as a new player walks it: a fresh data folder with the real
// settings file, the embedded score server, the first scene, the splash, the
// nickname, the main menu with its switches, the board, the tutorial, the share
// panel and "Start" to the map. Pressed through the UI with scripted input.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "AutopilotSupport.h"
#include "app/Config.h"
#include "app/GameAssembly.h"
#include "app/EmbeddedServer.h"
#include "audio/AudioManager.h"
#include "data/SettingsKeys.h"
#include "menu/MainMenuManager.h"
#include "menu/PlayerAndSettings.h"
#include "platform/FileSettingsStore.h"
#include "platform/Input.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"
#include "platform/present/device/Device.h"

namespace wompel::test {
namespace {

struct Opening {
  std::filesystem::path dir = freshDataFolder("opening");
  std::unique_ptr<Engine> engine;
  std::unique_ptr<EmbeddedServer> network;
  ScriptedInput* input = nullptr;
  Device* device = nullptr;

  Opening() {
    EngineOptions eo;  // the real assets
    eo.settingsFile = FileSettingsStore::fileIn(dir);
    engine = std::make_unique<Engine>(eo);
    DeviceOptions d;
    d.dataDir = dir.string();
    device = &installGame(*engine, d, {.width = 1280, .height = 720});
    input = engine->emplaceSystem<ScriptedInput>();
    Config config;
    config.apiToken = "0pen1ng0pen1ng0pen1ng0pen1ng0pen1ng0pen1ng0pen1ng0pen1ng0pen1ng";
    network = EmbeddedServer::install(*engine, config, dir, true);
  }
  ~Opening() {
    network.reset();
    engine.reset();
    std::filesystem::remove_all(dir);
  }
  bool until(const std::function<bool()>& done, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      engine->runFrame(1.0f / 60.0f);
    }
    return true;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->runFrame(1.0f / 60.0f);
  }
  std::string scene() { return engine->scenes().activeScene().name(); }
  MainMenuManager& menu() { return *engine->findWithTag("MainMenuManager")->getComponent<MainMenuManager>(); }
  std::string front() {
    GameObject* f = menu().frontPanel();
    return f ? f->name() : "";
  }
  Vec2 centreOf(const std::string& path) {
    engine->system<UiSystem>()->layoutAll();
    Vec2 c[4];
    engine->scenes().activeScene().findPath(path)->getComponent<RectTransform>()->worldCorners(c);
    return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
  }
  void click(const std::string& path) {
    input->tap(input->framesSeen() + 1, centreOf(path));
    frames(3);
  }
  void swipe(Vec2 from, Vec2 to) {
    input->swipe(input->framesSeen() + 1, from, to, 6);
    frames(10);
  }
  std::string stored(const char* key) { return engine->settings().getString(key); }
};

TEST(NewPlayerOpening, FromTheFirstSceneToTheMapWithTheEmbeddedServer) {
  Opening o;
  ASSERT_TRUE(o.engine->scenes().loadScene(o.engine->scenes().buildList().front()));
  ASSERT_TRUE(o.until([&] { return o.scene() == "MenuScene"; }));
  o.frames(1);
  EXPECT_TRUE(o.menu().showVideo);  // the splash
  ASSERT_TRUE(o.until([&] { return o.menu().splashToLoginToggled; }));
  ASSERT_EQ(o.front(), "LoginMenu");

  // The nickname: typed into the field, confirmed with the button.
  const std::string P = "Canvas/MainMenuParent/";
  o.click(P + "LoginMenu/Panel/NameField");
  o.engine->system<UiSystem>()->typeText("Paula");
  o.frames(1);
  o.click(P + "LoginMenu/Panel/ConfirmButton");
  ASSERT_TRUE(o.until([&] { return o.front() == "MainMenu"; }));
  const std::string full = o.stored(keys::PlayerNameWithHashtag);
  EXPECT_TRUE(full.starts_with("Paula#")) << full;
  o.frames(1);
  EXPECT_TRUE(o.menu().StartButton->interactable);

  // Switches: music off and on again, sounds stay on.
  AudioManager* audio = AudioManager::find(*o.engine);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->currentMusic, "LoopLandkarte");
  o.click(P + "MainMenu/SettingsButton");
  o.click(P + "SettingsMenu/Panel/Music/Tap");
  EXPECT_EQ(o.engine->settings().getInt(keys::Music), 0);
  EXPECT_EQ(audio->currentMusic, "");
  o.click(P + "SettingsMenu/Panel/Music/Tap");
  EXPECT_EQ(audio->currentMusic, "LoopLandkarte");
  o.click(P + "SettingsMenu/Panel/CloseButton");

  // The board with the own row.
  o.click(P + "MainMenu/HighscoreButton");
  PlayerAndSettings& board = *o.engine->findWithTag("PlayerAndSettings")->getComponent<PlayerAndSettings>();
  ASSERT_TRUE(o.until([&] { return board.hrhUpdates > 0; }));
  EXPECT_EQ(board.ranks[0]->text, "1. Paula");
  EXPECT_EQ(board.ranks[0]->color, o.menu().highlightColor);
  o.click(P + "HighscoreMenu/CloseButton");

  // The tutorial, swiped through to its end.
  o.click(P + "MainMenu/HelpButton");
  for (int i = 0; i < 4; ++i) o.swipe({900, 400}, {500, 400});
  EXPECT_EQ(o.front(), "MainMenu");

  // Sharing.
  o.click(P + "MainMenu/ShareButton");
  o.click(P + "ShareMenu/Panel/MessageButton");
  EXPECT_TRUE(o.device->clipboard().starts_with("Kannst du meinen Highscore von 0 Punkten knacken?"));
  o.click(P + "ShareMenu/Panel/CloseButton");

  // Start goes to the map behind the overlay.
  o.click(P + "MainMenu/StartButton");
  ASSERT_TRUE(o.until([&] { return o.scene() == "MapScene"; }));

  // What stays on disk: the nickname in the settings file, the menu's events.
  o.engine->settings().flush();
  std::ifstream settingsFile(FileSettingsStore::fileIn(o.dir));
  std::stringstream settingsText;
  settingsText << settingsFile.rdbuf();
  EXPECT_NE(settingsText.str().find(full), std::string::npos);
  std::ifstream analytics(o.dir / "analytics.jsonl");
  std::stringstream events;
  events << analytics.rdbuf();
  for (const char* e : {"opened highscore", "opened help", "opened share", "shared via message", "pressed start"}) {
    EXPECT_NE(events.str().find(std::string("\"event\":\"") + e + "\""), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace wompel::test

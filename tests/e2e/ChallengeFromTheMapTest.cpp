// The hand-over from the map to a challenge race and back: the map's
// challenge button on the brewery, the overlay, a race that really meets the
// bot (names, ghost car), then the pause menu's way back to the map.
#include <chrono>

#include "AutopilotSupport.h"
#include "app/Config.h"
#include "app/EmbeddedServer.h"
#include "audio/AudioManager.h"
#include "data/SettingsKeys.h"
#include "map/MyAnimatorScript.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"

namespace wompel::test {
namespace {

// Runs frames against a wall-clock limit instead of a frame count, because the overlay's hold and
// the bot server's answers take real time however fast the frames go. The last done() call lets a
// condition that came true in the final frame still count, so it must bear being asked twice.
bool waitReal(BotRace& race, const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) race.frame();
  return done();
}

// ASSERT_NE returns from this helper only: a missing path marks the test as failed, but the caller
// carries on.
void press(Engine& e, const std::string& path) {
  GameObject* o = e.scenes().activeScene().findPath(path);
  ASSERT_NE(o, nullptr) << path;
  o->getComponent<Button>()->click();
}

TEST(ChallengeFromTheMap, TheChallengeButtonRacesTheBotAndThePauseMenuLeadsBack) {
  const auto dir = freshDataFolder("map-challenge");
  std::unique_ptr<EmbeddedServer> embedded;
  {
    BotRace race(dir, [&](Engine& e) {
      // With music switched off currentMusic stays empty, so the closing check for the map's tune
      // needs this.
      e.settings().setInt(keys::Music, 1);
      e.settings().setInt(keys::Sounds, 1);
      e.settings().setInt(keys::HighestLevelCompleted, -1);
      e.settings().setInt(keys::HighestLevelCompletedAnimation, -1);
      e.settings().setString(keys::PlayerNameWithHashtag, "Neu#1234");
      Config c;
      c.apiToken = "MapCh4llengeMapCh4llengeMapCh4llengeMapCh4llengeMapCh4llenge";
      embedded = EmbeddedServer::install(e, c, dir, true);
    });
    Engine& e = *race.engine;
    ASSERT_TRUE(e.scenes().loadScene("MapScene"));
    // The scene comes in at the end of a frame, so the second frame is the first that the map
    // itself runs.
    race.frame();
    race.frame();
    GameObject* brewery =
        e.scenes().activeScene().findPath("Canvas/MapParent/Map/Levels")->child(0)->child(MyAnimatorScript::kOpen);
    ASSERT_NE(brewery, nullptr);
    e.system<UiSystem>()->setSelected(brewery);
    brewery->getComponent<Button>()->click();
    press(e, "Canvas/ModeScreen/Panel/ChallengeButton");
    EXPECT_EQ(e.settings().getInt(keys::IsMultiplayerActive), 1);

    ASSERT_TRUE(waitReal(race, [&] { return e.findWithTag("IngameManager") != nullptr; }, 5));
    race.frame();
    IngameManager& m = race.igm();
    EXPECT_TRUE(m.isMultiplayer);
    ASSERT_TRUE(waitReal(race, [&] { return m.enemyNameShown; }, 20));
    EXPECT_EQ(m.enemyName->text, "Wompel-Bot");
    // At 60 frames a second this allows 30 seconds of driving. The pointer is tested before
    // activeInHierarchy() because the ghost may not exist yet.
    ASSERT_TRUE(race.until([&] { return m.ghostIsCreated && m.wompelGhost && m.wompelGhost->activeInHierarchy(); },
                           60 * 30))
        << "the bot's ghost car drives";
    // The condition is never true, so this simply runs 120 frames and the result is ignored.
    race.until([] { return false; }, 120);  // a little way into the race
    EXPECT_TRUE(m.isMultiplayer) << "still the challenge, not the single-player fallback";

    // Pause, then leave through the pause menu.
    m.showPauseMenu();
    EXPECT_EQ(e.time().timeScale(), 0);
    GameObject* back = m.pauseMenu ? m.pauseMenu->findChild("Panel/BackButton") : nullptr;
    ASSERT_NE(back, nullptr);
    back->getComponent<Button>()->click();
    // Game time stands still during the pause, so the limit is real seconds.
    ASSERT_TRUE(waitReal(race, [&] { return e.scenes().activeScene().name() == "MapScene"; }, 5));
    race.frame();
    // The time scale belongs to the engine and outlives the scene; left at 0 it would freeze the
    // map.
    EXPECT_EQ(e.time().timeScale(), 1);
    EXPECT_EQ(e.settings().getInt(keys::IsMultiplayerActive), 0);
    AudioManager* audio = AudioManager::find(e);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->currentMusic, "LoopLandkarte");
    embedded.reset();  // before the engine whose HTTP client it closes
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::test

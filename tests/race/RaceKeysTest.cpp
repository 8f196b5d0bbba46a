// The race's screens with buttons by keyboard: the pause menu, the game-over
// popup and the completion screen. Space is the jump everywhere else.
#include <functional>
#include <string>
#include <vector>

#include "race/RaceTestSupport.h"

namespace wompel::test {
namespace {

enum class Screen { Racing, Pause, GameOver, Completion };

// Brings a fresh world to the wanted screen. A failed ASSERT leaves just this function, so the
// caller has to look for a fatal failure before it goes on.
void reach(RaceWorld& w, Screen screen) {
  IngameManager& m = w.igm();
  w.press(Key::F6);
  ASSERT_TRUE(w.runIntro());
  w.frames(30);
  switch (screen) {
    case Screen::Racing:
      break;
    case Screen::Pause:
      w.press(Key::Escape);
      ASSERT_TRUE(w.active(m.pauseMenu));
      break;
    case Screen::GameOver:
      ASSERT_TRUE(w.reachGameOverPopup());
      break;
    case Screen::Completion:
      // The completion screen takes two stages: F4 must bring up the outro within 200 frames, then
      // F6 must lead from the outro to the screen within 50.
      w.press(Key::F4);
      ASSERT_TRUE(w.until([&] { return w.active(m.Outro); }, 200));
      w.frames(2);
      w.press(Key::F6);
      ASSERT_TRUE(w.until([&] { return m.completionscreenShown; }, 50));
      break;
  }
  w.frames(2);
}

enum class Outcome { Jumped, Resumed, Restarted, Map };

TEST(RaceKeys, EachScreenWithButtonsAnswersTheKeys) {
  struct Case {
    const char* name;
    Screen screen;
    std::vector<Key> keys;
    Outcome outcome;
  };
  // The key lists also pin the order of the pause menu's buttons: one Down reaches restart, two
  // Tabs reach the map.
  const Case cases[] = {
      {"space in the race jumps", Screen::Racing, {Key::Space}, Outcome::Jumped},
      {"space on the pause menu resumes, no jump", Screen::Pause, {Key::Space}, Outcome::Resumed},
      {"escape on the pause menu resumes", Screen::Pause, {Key::Escape}, Outcome::Resumed},
      {"pause menu: down to restart, enter", Screen::Pause, {Key::Down, Key::Return}, Outcome::Restarted},
      {"pause menu: tab twice to the map, enter", Screen::Pause, {Key::Tab, Key::Tab, Key::Return}, Outcome::Map},
      {"game over: enter plays again", Screen::GameOver, {Key::Return}, Outcome::Restarted},
      {"game over: escape goes to the map", Screen::GameOver, {Key::Escape}, Outcome::Map},
      {"completion: enter goes to the map", Screen::Completion, {Key::Return}, Outcome::Map},
      {"completion: escape goes to the map", Screen::Completion, {Key::Escape}, Outcome::Map},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceWorld w;
    reach(w, c.screen);
    // Ends the whole test, since the keys would mean something else on a screen that was not
    // reached.
    if (::testing::Test::HasFatalFailure()) return;
    // Held as a Ref because it turns empty once the manager is destroyed, which the restart case
    // waits for.
    Ref<IngameManager> race(&w.igm());
    for (Key k : c.keys) w.press(k);
    w.frames(1);
    switch (c.outcome) {
      case Outcome::Jumped:
        EXPECT_GT(w.ctl().jumpTimer, 0);
        break;
      case Outcome::Resumed:
        EXPECT_FALSE(w.active(race->pauseMenu));
        EXPECT_EQ(w.engine->time().timeScale(), 1);
        EXPECT_LE(w.ctl().jumpTimer, 0);  // the key was the menu's
        break;
      case Outcome::Restarted:
        // The old manager going away shows that the level was left; the scene name then tells a
        // restart from a change to the map.
        EXPECT_TRUE(w.until([&] { return !race; }, 300));
        EXPECT_TRUE(w.engine->scenes().activeScene().name().starts_with("level"));
        break;
      case Outcome::Map:
        // Here the scene name is enough, as the race never runs in MapScene.
        EXPECT_TRUE(w.until([&] { return w.engine->scenes().activeScene().name() == "MapScene"; }, 600));
        break;
    }
  }
}

}  // namespace
}  // namespace wompel::test

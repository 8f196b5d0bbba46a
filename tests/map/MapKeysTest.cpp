// The map and its mode screen by keyboard: key in, screen or scene out.
#include <string>
#include <vector>

#include "map/MapTestSupport.h"

namespace wompel::test {
namespace {

// Plays the map by simulated keys and checks which scene, panel or framed button results. The
// tests first run frames until the loader's opening zoom has ended, then schedule a key for the
// next frame and run frames so that it takes effect before the next key. Scenes and panels are
// read from the world, and the keyboard focus comes from the UI system.
constexpr const char* kModeScreenPanel = "Canvas/ModeScreen";

// An empty string stands for no focus, so a lost focus fails as a name mismatch instead of a null
// access.
std::string framed(MapWorld& w) {
  const Selectable* s = w.engine->system<UiSystem>()->keyboardFocus().focused();
  return s ? s->gameObject().name() : "";
}

TEST(MapKeys, EveryWayOutOfTheMapByKeyboard) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    const char* scene;  // the scene reached; nullptr: the map, mode screen closed
  };
  const Case cases[] = {
      {"enter opens the mode screen, enter starts the race", {Key::Return, Key::Return}, "levelBrauerei"},
      {"space starts it as well", {Key::Return, Key::Space}, "levelBrauerei"},
      {"escape closes the mode screen", {Key::Return, Key::Escape}, nullptr},
      {"escape on the map goes to the main menu", {Key::Escape}, "MenuScene"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapWorld w;
    w.frames(1);
    ASSERT_TRUE(w.until([&] { return !w.loader().zoomIn; }, 300));
    for (Key k : c.keys) {
      // Two frames pass per key, so the second Return meets the mode screen that the first one
      // opened.
      w.input->press(w.nextFrame(), k);
      w.frames(2);
    }
    if (c.scene) {
      EXPECT_TRUE(w.untilScene(c.scene));
    } else {
      w.frames(2);
      EXPECT_FALSE(w.find(kModeScreenPanel)->activeInHierarchy());
      EXPECT_EQ(w.activeScene(), "MapScene");
    }
  }
}

TEST(MapKeys, TabReachesTheWorkshopAndTheModeScreenStartsFramedOnItsFirstChoice) {
  MapWorld w;
  w.frames(1);
  ASSERT_TRUE(w.until([&] { return !w.loader().zoomIn; }, 300));
  w.input->press(w.nextFrame(), Key::Return);
  w.frames(2);
  ASSERT_TRUE(w.find(kModeScreenPanel)->activeInHierarchy());
  EXPECT_EQ(framed(w), "SingleButton");
  const Vec2 mapBefore = w.movement().mapPosition();
  w.input->hold(w.nextFrame(), Key::Down, 5);
  w.frames(6);
  EXPECT_EQ(framed(w), "ChallengeButton");
  EXPECT_EQ(w.movement().mapPosition().y, mapBefore.y);  // the arrows are the mode screen's, the map stays
  w.input->press(w.nextFrame(), Key::Escape);
  w.frames(2);
  // The number of Tabs is left open, up to 30; the assert after the loop catches a button that was
  // never reached.
  for (int i = 0; i < 30 && framed(w) != "WorkshopButton"; ++i) {
    w.input->press(w.nextFrame(), Key::Tab);
    w.frames(1);
  }
  ASSERT_EQ(framed(w), "WorkshopButton");
  w.input->press(w.nextFrame(), Key::Return);
  EXPECT_TRUE(w.untilScene("Workshop"));
}

}  // namespace
}  // namespace wompel::test

// Pictures of the map drawn by the software renderer, in each state a player
// meets: zoomed out, zoomed in on three towns, the mode screen, each
// progress state and the unlock half way. They land in build/map-screens.
#include <optional>

#include "map/MapTestSupport.h"
#include "platform/present/Picture.h"

namespace wompel::test {
namespace {

using A = MyAnimatorScript;

// Builds the options for a world that renders offscreen. MapWorld runs the settings callback after
// writing its own defaults, so these values replace its -1 for the completed level and the pending
// animation. The callback captures by value because it runs after this function has returned. A
// pending value of -1 leaves no unlock waiting.
MapOptions drawn(int highest, int selected, int pending = -1) {
  MapOptions o;
  o.offscreen = true;
  o.settings = [=](MemorySettingsStore& s) {
    s.setInt(keys::HighestLevelCompleted, highest);
    s.setInt(keys::LastLevelSelected, selected);
    s.setInt(keys::HighestLevelCompletedAnimation, pending);
    s.setInt(keys::Money, 12850);
    s.setInt(keys::CurrentSpoiler, 2);
    s.setInt(keys::CurrentWheels, 1);
  };
  return o;
}

// ADD_FAILURE records the path and the reason but does not leave the test, so after a failed load
// the caller goes on with a default Picture.
Picture load(const std::string& path) {
  std::string error;
  std::optional<Picture> pic = Picture::load(path, error);
  if (!pic) ADD_FAILURE() << path << ": " << error;
  return pic ? *pic : Picture{};
}

// Expects "#rrggbb" and compares each channel on its own, ignoring alpha. "#f08a1c" becomes 240,
// 138, 28; with the default tolerance a red from 200 upwards passes.
bool near(Picture::Rgba got, const char* hex, int tol = 40) {
  unsigned v = std::stoul(hex + 1, nullptr, 16);
  int r = int(v >> 16) & 255, g = int(v >> 8) & 255, b = int(v) & 255;
  return std::abs(got.r - r) <= tol && std::abs(got.g - g) <= tol && std::abs(got.b - b) <= tol;
}

// The colour of a marker's pin body, just above its tip.
Picture::Rgba pinColour(MapWorld& w, const Picture& pic, int level) {
  // The offset is in the marker's own units, so transformPoint scales it with the zoom. The result
  // is used directly as pixel coordinates, which needs a picture of the same size as the screen.
  Vec3 p = w.marker(level)->transform().transformPoint({0, 22, 0});
  return pic.at(int(p.x), int(p.y));
}

// The condition is tested before a frame runs, so callers run one frame first to let the
// behaviours start. The limit of 400 frames is about 6.7 s.
bool settled(MapWorld& w) { return w.until([&] { return !w.loader().zoomIn && !w.loader().zoomOut; }, 400); }

TEST(MapScreens, ZoomedInOnThreeTownsEachMarkerAtTheCentre) {
  struct Case {
    int level;
    const char* name;
    const char* pin;
  } cases[] = {{0, "focus-brauerei", "#f08a1c"}, {3, "focus-saarbruecken", "#4e9a35"}, {8, "focus-frankfurt", "#8a94a6"}};
  for (const Case& c : cases) {
    MapWorld w(drawn(2, c.level));  // Saarbrücken open, Frankfurt locked, the brewery done
    // GTEST_SKIP returns from the whole test, not just from this case, and has to come before the
    // first picture is taken.
    if (!w.engine->system<RenderSystem>()->gfx()) GTEST_SKIP() << "no software renderer";
    w.frames(1);
    ASSERT_TRUE(settled(w));
    w.frames(70);  // the open look has faded in
    Picture pic = load(w.shoot(c.name));
    ASSERT_EQ(pic.width, 1280);
    Vec3 tip = w.marker(c.level)->transform().position();
    // The screen is 1280 by 720, so its centre is 640, 360. The marker's position is the tip of
    // its pin.
    EXPECT_NEAR(tip.x, 640, 40) << c.name;
    EXPECT_NEAR(tip.y, 360, 40) << c.name;
    const char* pin = c.level == 3 ? "#f08a1c" : c.level == 0 ? "#4e9a35" : c.pin;
    EXPECT_TRUE(near(pinColour(w, pic, c.level), pin)) << c.name;
  }
}

TEST(MapScreens, ZoomedOutShowsEveryTown) {
  MapWorld w(drawn(4, 5));
  if (!w.engine->system<RenderSystem>()->gfx()) GTEST_SKIP() << "no software renderer";
  w.frames(1);
  ASSERT_TRUE(settled(w));
  w.click(w.find("Canvas/ZoomButtons/MinusButton"));
  ASSERT_TRUE(settled(w));
  w.frames(10);
  Picture pic = load(w.shoot("zoomed-out"));
  // 1280 - 300 puts the panel's left edge at x 980.
  const float panelLeft = 1280 - 240 * 1.25f;  // the panel reaches down to y 720 - 480 * 1.25
  for (int i = 0; i < kLevelCount; ++i) {
    Vec3 tip = w.marker(i)->transform().position();
    EXPECT_GT(tip.x, 20) << levelName(i);
    // The panel's lower edge is at 720 - 600 = 120, with y counted upwards. A marker above that
    // height must stay left of the panel; one below it may stand further right.
    if (tip.y > 720 - 480 * 1.25f) {
      EXPECT_LT(tip.x, panelLeft) << levelName(i) << " is not hidden by the side panel";
    }
    EXPECT_GT(tip.y, 20) << levelName(i);
    EXPECT_LT(tip.y, 700) << levelName(i);
  }
  EXPECT_TRUE(near(pinColour(w, pic, 5), "#f08a1c")) << "Heidelberg is open";
  EXPECT_TRUE(near(pinColour(w, pic, 2), "#4e9a35")) << "Trier is done";
}

TEST(MapScreens, TheModeScreen) {
  MapWorld w(drawn(0, 0));
  if (!w.engine->system<RenderSystem>()->gfx()) GTEST_SKIP() << "no software renderer";
  // Stored before the first frame, so the score is there when the behaviours start.
  w.store.setInt(highscoreKey("Brauerei"), 2345);
  w.frames(1);
  ASSERT_TRUE(settled(w));
  w.chooseLevel(0);
  w.frames(2);
  Picture pic = load(w.shoot("mode-screen"));
  Vec3 single = w.find("Canvas/ModeScreen/Panel/SingleButton")->transform().position();
  // Below the caption, on the button's face.
  EXPECT_TRUE(near(pic.at(int(single.x), int(single.y) - 24), "#6cc24a"));
  Vec3 challenge = w.find("Canvas/ModeScreen/Panel/ChallengeButton")->transform().position();
  EXPECT_TRUE(near(pic.at(int(challenge.x), int(challenge.y) - 24), "#f08a1c"));
  // The press is booked for the coming frame, which the next line runs.
  w.input->press(w.nextFrame(), Key::Tab);  // the keyboard frame
  w.frames(1);
  // No colour is checked here; the test fails on this picture just when it cannot be loaded.
  load(w.shoot("mode-screen-focus"));
}

// tests/data/mapsoon has no scene for Velmarn yet: its mode screen offers no start.
TEST(MapScreens, TheModeScreenOfALevelNotBuiltYet) {
  // With level 0 completed, level 1 is the next one, so its open look offers the button that
  // chooseLevel clicks.
  MapOptions o = drawn(0, 1);
  o.assetDir = std::string(WOMPEL_TEST_DATA_DIR) + "/mapsoon";
  MapWorld w(o);
  if (!w.engine->system<RenderSystem>()->gfx()) GTEST_SKIP() << "no software renderer";
  w.frames(1);
  ASSERT_TRUE(settled(w));
  w.chooseLevel(1);
  w.frames(2);
  Picture pic = load(w.shoot("mode-screen-coming-soon"));
  // Faded over the wood, not the faces of a level that can start.
  struct Face {
    const char* button;
    const char* live;
  };
  for (const Face& f : {Face{"SingleButton", "#6cc24a"}, Face{"ChallengeButton", "#f08a1c"}}) {
    Vec3 at = w.find(std::string("Canvas/ModeScreen/Panel/") + f.button)->transform().position();
    // A face passes once a single channel is more than 25 away from the live colour. Against
    // "#6cc24a" (108, 194, 74) a green of 168 is enough.
    EXPECT_FALSE(near(pic.at(int(at.x), int(at.y) - 24), f.live, 25)) << f.button << " looks startable";
  }
}

TEST(MapScreens, EachProgressState) {
  struct Case {
    int highest;
    const char* name;
  } cases[] = {{-1, "progress-new"}, {0, "progress-0"}, {4, "progress-4"}, {8, "progress-8"}};
  for (const Case& c : cases) {
    // The selection is the next level, kept within 0 to 8: highest -1 selects 0, 4 selects 5, and
    // 8 stays at 8.
    MapWorld w(drawn(c.highest, std::max(0, std::min(8, c.highest + 1))));
    if (!w.engine->system<RenderSystem>()->gfx()) GTEST_SKIP() << "no software renderer";
    w.frames(1);
    ASSERT_TRUE(settled(w));
    w.frames(70);
    Picture pic = load(w.shoot(c.name));
    for (int i = 0; i < kLevelCount; ++i) {
      Vec3 tip = w.marker(i)->transform().position();
      if (tip.x < 10 || tip.x > 1270 - 300 || tip.y < 10 || tip.y > 700) continue;  // off screen or under the panel
      // Levels up to the highest are green, the one after it orange, the rest grey. Highest 4
      // gives green for 0 to 4 and orange for 5; highest -1 gives no green and an orange level 0.
      const char* want = i <= c.highest ? "#4e9a35" : i == c.highest + 1 ? "#f08a1c" : "#8a94a6";
      EXPECT_TRUE(near(pinColour(w, pic, i), want)) << c.name << " " << levelName(i);
    }
  }
}

TEST(MapScreens, TheUnlockHalfWay) {
  // The pending animation equals the highest completed level, 3, so the unlock of level 4 plays.
  MapWorld w(drawn(3, 3, 3));
  if (!w.engine->system<RenderSystem>()->gfx()) GTEST_SKIP() << "no software renderer";
  // Fixed frame counts pick the moments: the first picture comes after 1 s, the second after 2.5 s
  // in all.
  w.frames(60);
  load(w.shoot("unlock-half-way"));
  w.frames(90);
  load(w.shoot("unlock-done"));
  EXPECT_TRUE(w.shown(4, A::kOpen));
}

}  // namespace
}  // namespace wompel::test

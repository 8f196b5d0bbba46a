// Pictures of every panel at 16:9 and 4:3, drawn with the software renderer
// into build/menu-screens/ (look at them after changing the menu's layout).
#include "menu/MenuTestSupport.h"

namespace wompel::test {
namespace {

HighscoreRangeHelper sampleRanking() {
  HighscoreRangeHelper r;
  const char* names[] = {"Brauhaus-Bernd", "Kastenkönigin", "Anna", "Hopfen-Heinz", "Trier-Tina", "Malzmaus", "Kronkorkenkarl"};
  for (int i = 0; i < 7; ++i) r.ranks.push_back({std::string(names[i]) + "#" + std::to_string(100 + i), std::to_string(48000 - i * 3100), std::to_string(i + 1)});
  r.me = r.ranks[2];
  return r;
}

TEST(MenuScreens, EveryPanelDrawsAtBothScreenShapes) {
  struct Shape {
    const char* name;
    int w, h;
  };
  for (const Shape& s : {Shape{"16x9", 1280, 720}, Shape{"4x3", 1024, 768}}) {
    const std::string suffix = std::string("_") + s.name;
    {
      MenuWorld w({.player = Player::Fresh, .screenWidth = s.w, .screenHeight = s.h, .offscreen = true});
      w.frames(30);
      EXPECT_FALSE(w.shoot("splash" + suffix).empty());
      ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
      w.frames(40);  // the splash has faded
      EXPECT_FALSE(w.shoot("login" + suffix).empty());
      w.type("ab");
      w.menu().showMainMenuWithInputCheck();
      w.frames(1);
      EXPECT_FALSE(w.shoot("login_warning" + suffix).empty());
    }
    MenuWorld w({.screenWidth = s.w, .screenHeight = s.h, .offscreen = true});
    MainMenuManager& m = w.menu();
    w.frames(2);
    EXPECT_FALSE(w.shoot("main" + suffix).empty());
    w.press(Key::Tab);
    w.press(Key::Tab);
    EXPECT_FALSE(w.shoot("main_focus" + suffix).empty());
    w.press(Key::Escape);
    EXPECT_FALSE(w.shoot("quit" + suffix).empty());
    m.closeQuitPanel();
    m.showSettingsMenu();
    w.frames(2);
    EXPECT_FALSE(w.shoot("settings" + suffix).empty());
    w.press(Key::Tab);
    EXPECT_FALSE(w.shoot("settings_focus" + suffix).empty());
    m.showHelpMenu();
    for (int slide = 0; slide < 4; ++slide) {
      w.frames(2);
      EXPECT_FALSE(w.shoot("help_" + std::to_string(slide + 1) + suffix).empty());
      w.press(Key::Right);
    }
    m.showHighscoreMenu();
    w.board().updateHrh(sampleRanking());
    w.frames(2);
    EXPECT_FALSE(w.shoot("highscore" + suffix).empty());
    m.showShareMenu();
    w.frames(2);
    EXPECT_FALSE(w.shoot("share" + suffix).empty());
    m.showMainMenu();
    m.offlineScreen->setActive(true);
    w.frames(2);
    EXPECT_FALSE(w.shoot("offline" + suffix).empty());
  }
}

}  // namespace
}  // namespace wompel::test

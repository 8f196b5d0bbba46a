// Pictures of every panel at 16:9 and 4:3, drawn with the software renderer
// into build/menu-screens/ (look at them after changing the menu's layout).
#include <cstring>
#include <optional>

#include "menu/MenuTestSupport.h"
#include "platform/present/Picture.h"

namespace wompel::test {
namespace {

// Walks the menu through its panels at 1280x720 and again at 1024x768 and writes a picture of each
// state, named after the panel and the shape. The test only checks that a picture was written; how
// it looks is left to the eye. For each shape a fresh player supplies splash and login, and a
// registered one the rest. The highscore panel is filled with made-up ranks, as no server runs
// here.
HighscoreRangeHelper sampleRanking() {
  HighscoreRangeHelper r;
  const char* names[] = {"Brauhaus-Bernd", "Kastenkönigin", "Anna", "Hopfen-Heinz", "Trier-Tina", "Malzmaus", "Kronkorkenkarl"};
  for (int i = 0; i < 7; ++i) r.ranks.push_back({std::string(names[i]) + "#" + std::to_string(100 + i), std::to_string(48000 - i * 3100), std::to_string(i + 1)});
  r.me = r.ranks[2];
  return r;
}

// Each picture after the first must show what the step before it opened: a
// panel that is not drawn (or drawn off the screen) leaves the picture as it
// was. `least` is the share of pixels that must differ.
class Pictures {
 public:
  Pictures(MenuWorld& w, int width, int height, std::string suffix)
      : w_(w), width_(width), height_(height), suffix_(std::move(suffix)) {}
  void shoot(const std::string& name, double least = 0.05) {
    const std::string path = w_.shoot(name + suffix_);
    ASSERT_FALSE(path.empty()) << name;
    std::string error;
    std::optional<Picture> pic = Picture::load(path, error);
    ASSERT_TRUE(pic) << error;
    ASSERT_EQ(pic->width, width_);
    ASSERT_EQ(pic->height, height_);
    // The first picture is held against its own top-left colour: it must not be blank.
    const std::uint8_t* before = last_ ? last_->rgba.data() : nullptr;
    std::size_t differ = 0;
    for (std::size_t i = 0; i + 3 < pic->rgba.size(); i += 4) {
      differ += std::memcmp(&pic->rgba[i], before ? before + i : pic->rgba.data(), 3) != 0;
    }
    const double share = static_cast<double>(differ) / (static_cast<double>(width_) * height_);
    EXPECT_GE(share, least) << name << suffix_ << " looks like the picture before it";
    last_ = std::move(pic);
  }

 private:
  MenuWorld& w_;
  int width_, height_;
  std::string suffix_;
  std::optional<Picture> last_;
};

TEST(MenuScreens, EveryPanelDrawsAtBothScreenShapes) {
  struct Shape {
    const char* name;
    int w, h;
  };
  for (const Shape& s : {Shape{"16x9", 1280, 720}, Shape{"4x3", 1024, 768}}) {
    const std::string suffix = std::string("_") + s.name;
    {
      MenuWorld w({.player = Player::Fresh, .screenWidth = s.w, .screenHeight = s.h, .offscreen = true});
      Pictures pictures(w, s.w, s.h, suffix);
      w.frames(30);
      pictures.shoot("splash");
      ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
      w.frames(40);  // the splash has faded
      pictures.shoot("login");
      w.type("ab");
      w.menu().showMainMenuWithInputCheck();
      w.frames(1);
      pictures.shoot("login_warning", 0.004);  // one line of text
    }
    MenuWorld w({.screenWidth = s.w, .screenHeight = s.h, .offscreen = true});
    MainMenuManager& m = w.menu();
    Pictures pictures(w, s.w, s.h, suffix);
    w.frames(2);
    pictures.shoot("main");
    w.press(Key::Tab);
    w.press(Key::Tab);
    pictures.shoot("main_focus");
    w.press(Key::Escape);
    pictures.shoot("quit");
    m.closeQuitPanel();
    m.showSettingsMenu();
    w.frames(2);
    pictures.shoot("settings");
    w.press(Key::Tab);
    pictures.shoot("settings_focus", 0.001);  // a frame around one control
    m.showHelpMenu();
    for (int slide = 0; slide < 4; ++slide) {
      w.frames(2);
      pictures.shoot("help_" + std::to_string(slide + 1));
      w.press(Key::Right);
    }
    m.showHighscoreMenu();
    w.board().updateHrh(sampleRanking());
    w.frames(2);
    pictures.shoot("highscore");
    m.showShareMenu();
    w.frames(2);
    pictures.shoot("share");
    m.showMainMenu();
    m.offlineScreen->setActive(true);
    w.frames(2);
    pictures.shoot("offline");
  }
}

}  // namespace
}  // namespace wompel::test

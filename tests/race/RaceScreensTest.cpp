// Pictures of the race's screens, drawn by the software renderer: the intro,
// the running race, the pause menu, the game-over popup and the completion
// screen. Each picture must show its screen where the level template puts it.
#include <algorithm>
#include <cmath>
#include <optional>

#include "RaceTestSupport.h"
#include "net/WebRequest.h"
#include "platform/present/Picture.h"

namespace wompel {
namespace {

using test::RaceOptions;
using test::RaceWorld;

RaceOptions offscreen() {
  RaceOptions o = test::realLevel();
  o.offscreen = true;
  o.screenWidth = 1280;
  o.screenHeight = 720;
  return o;
}

Picture load(const std::string& path) {
  std::string error;
  std::optional<Picture> pic = Picture::load(path, error);
  if (!pic) ADD_FAILURE() << path << ": " << error;
  return pic ? *pic : Picture{};
}

bool near(Picture::Rgba got, int r, int g, int b, int tol = 30) {
  return std::abs(got.r - r) <= tol && std::abs(got.g - g) <= tol && std::abs(got.b - b) <= tol;
}

// The spread (standard deviation, 0..255) of the brightness in the strips
// left and right of the completion panel, where the outro clip shows behind
// the panel's dim layer: a faint backdrop is nearly even, a clip at full
// strength shows its titles and buildings there.
double contrastBesidePanel(const Picture& p) {
  double sum = 0, squares = 0;
  int n = 0;
  for (int y = 0; y < p.height; y += 4) {
    for (int x = 0; x < p.width; x += 4) {
      if (x > p.width / 5 && x < p.width * 4 / 5) continue;
      Picture::Rgba c = p.at(x, y);
      const double v = (c.r + c.g + c.b) / 3.0;
      sum += v;
      squares += v * v;
      ++n;
    }
  }
  if (n == 0) return 0;
  const double mean = sum / n;
  return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

// Behind the completion panel the clip is only a faint backdrop, so the panel
// stands out whichever clip ran and however long it played.
constexpr double kMaxContrastBesidePanel = 16;

TEST(RaceScreens, EachScreenDraws) {
  RaceWorld w(offscreen());
  if (!w.engine->system<RenderSystem>()->gfx()) GTEST_SKIP() << "no software renderer";
  IngameManager& m = w.igm();
  // Every frame is drawn here, so the videos are skipped (F6) where the picture does not need them.
  w.frames(100);
  Picture intro = load(w.shoot("intro"));

  w.press(Key::F6);
  ASSERT_TRUE(w.runIntro());
  w.frames(150);
  Picture race = load(w.shoot("race"));

  m.showPauseMenu();
  w.frames(1);
  Picture pause = load(w.shoot("pause"));
  w.press(Key::Down);  // the keyboard frame on the first button
  load(w.shoot("pause_focus"));
  m.resume();

  ASSERT_TRUE(w.reachGameOverPopup());
  w.frames(1);
  Picture over = load(w.shoot("gameover"));

  m.restart();
  w.frames(2);
  IngameManager& again = w.igm();
  w.frames(1);
  w.press(Key::F6);
  ASSERT_TRUE(w.runIntro());
  w.press(Key::F5);  // points, so the finish is a new highscore with its longer text
  w.press(Key::F4);
  ASSERT_TRUE(w.until([&] { return w.active(again.Outro); }, 200));
  w.frames(2);
  w.press(Key::F6);
  ASSERT_TRUE(w.until([&] { return again.completionscreenShown; }, 50));
  w.frames(1);
  Picture done = load(w.shoot("completion"));
  EXPECT_LT(contrastBesidePanel(done), kMaxContrastBesidePanel);

  // A lost challenge: the popup's heading on the panel, the restart button offered.
  RaceOptions lostOptions = offscreen();
  lostOptions.challenge = true;
  lostOptions.ghostReply = test::shippedBotReply();
  RaceWorld lostRace(lostOptions);
  IngameManager& l = lostRace.igm();
  ASSERT_TRUE(lostRace.waitReal([&] { return l.ghostIsCreated; })) << "the server's bot is the opponent";
  l.outroAlreadySwitched = true;
  lostRace.press(Key::F6);
  ASSERT_TRUE(lostRace.runIntro());
  lostRace.press(Key::F4);
  ASSERT_TRUE(lostRace.until([&] { return lostRace.active(l.Outro); }, 200));
  lostRace.frames(2);
  lostRace.press(Key::F6);
  ASSERT_TRUE(lostRace.until([&] { return l.completionscreenShown; }, 50));
  lostRace.frames(1);
  Picture lost = load(lostRace.shoot("completion_lost"));
  EXPECT_GT(lost.at(640, 300).r, lost.at(640, 300).b + 40);
  EXPECT_EQ(l.completionText->text, "Dein Gegner war leider schneller!\n\n");

  // A challenge without a connection: the offline dialog over the intro.
  RaceOptions offlineOptions = offscreen();
  offlineOptions.challenge = true;
  offlineOptions.online = false;
  RaceWorld offline(offlineOptions);
  offline.frames(30);
  Picture dialog = load(offline.shoot("offline_dialog"));
  EXPECT_GT(dialog.at(640, 360).r, dialog.at(640, 360).b + 40);

  // Intro: the clip's wooden sign with the level's name.
  EXPECT_TRUE(near(intro.at(980, 600), 0xe0, 0xa2, 0x5a)) << "the intro's wooden sign";
  // Pause menu, popup and completion panel: wooden panels in the middle.
  for (const Picture* p : {&pause, &over, &done}) {
    Picture::Rgba c = p->at(640, 300);
    EXPECT_GT(c.r, c.b + 40) << "a warm panel colour in the middle";
  }
  // The race shows the green driving control at the bottom left, below the
  // road already driven, and the pause button at the top right; the bottom
  // right, where the road ahead runs, is left to the road.
  Picture::Rgba jump = race.at(127, 60);
  EXPECT_GT(jump.g, jump.r + 30) << "jump control";
  EXPECT_GT(jump.g, jump.b + 30) << "jump control";
  // The intro clip covers it: the button lies under the clips.
  Picture::Rgba underIntro = intro.at(127, 60);
  EXPECT_FALSE(underIntro.g > underIntro.r + 30 && underIntro.g > underIntro.b + 30) << "jump control over the intro";
  Picture::Rgba ahead = race.at(1153, 60);
  EXPECT_FALSE(ahead.g > ahead.r + 30 && ahead.g > ahead.b + 30) << "nothing green over the road ahead";
  Picture::Rgba pauseButton = race.at(1215, 660);
  EXPECT_GT(pauseButton.r, pauseButton.b + 60) << "orange pause button";
}

}  // namespace
}  // namespace wompel

namespace wompel {
namespace {

// The challenge race's own pictures: the duel intro with both names, the ghost
// car with its label beside the player's car, the arrow to a ghost out of
// view, and the completion screen naming the opponent.
TEST(RaceScreens, ChallengeScreensDraw) {
  RaceOptions o = offscreen();
  o.challenge = true;
  o.ghostReply = test::shippedBotReply();
  o.before = [](Engine&, MemorySettingsStore& s) { s.setString("playerNameWithHashtagValdoreckWompelCar", "Jörg#4711"); };
  RaceWorld w(o);
  if (!w.engine->system<RenderSystem>()->gfx()) GTEST_SKIP() << "no software renderer";
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.waitReal([&] { return m.wr->ghostIsReady; }));
  ASSERT_TRUE(w.until([&] { return m.enemyNameShown && m.introVP->frame() >= 80; }, 400));
  Picture intro = load(w.shoot("challenge_intro"));
  // The player's name on the left plate, the opponent's on the right (white text on the dark plates).
  int white = 0;
  for (int x = 120; x < 1160; x += 4) white += near(intro.at(x, 107), 255, 255, 255, 40);
  EXPECT_GT(white, 10);

  ASSERT_TRUE(w.runIntro());
  ASSERT_TRUE(m.ghostIsCreated);
  // Hold the player back a little, so the ghost drives ahead beside it.
  w.frames(200);
  w.car()->setActive(false);
  w.car()->transform().setPosition(w.car()->transform().position() - Vec3{3, 0, 0});
  w.car()->setActive(true);
  w.frames(30);
  load(w.shoot("challenge_ghost"));

  m.wompelGhost->transform().setPosition(m.WompelCar->transform().position() + Vec3{40, 2, 0});
  m.step = static_cast<int32_t>(m.newGhostPositions.size());  // the replay stands still
  w.frames(1);
  EXPECT_TRUE(m.arrow->getComponentInChildren<Image>(true)->enabled());
  load(w.shoot("challenge_arrow"));

  GameObject* end = w.engine->find("LevelEnd");
  w.car()->setActive(false);
  w.car()->transform().setPosition(end->transform().position() + Vec3{-3, 0.6f, 0});
  w.car()->setActive(true);
  ASSERT_TRUE(w.until([&] { return w.active(m.Outro); }, 300));
  w.frames(60);
  load(w.shoot("challenge_outro"));
  w.press(Key::F6);
  ASSERT_TRUE(w.until([&] { return m.completionscreenShown; }, 50));
  w.frames(2);
  Picture won = load(w.shoot("challenge_completion"));
  EXPECT_LT(contrastBesidePanel(won), kMaxContrastBesidePanel) << "the victory clip must be dimmed behind the panel";
}

}  // namespace
}  // namespace wompel

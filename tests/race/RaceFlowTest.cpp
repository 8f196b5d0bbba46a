// The race flow on the real brewery level, stepped frame by frame: lives and
// crashes, game over and its popup, pause, video skipping, the development
// keys, restart, the offline dialog and the camera size by screen shape.
#include "RaceTestSupport.h"
#include "audio/AudioManager.h"
#include "data/SettingsKeys.h"
#include "net/WebRequest.h"
#include "race/CameraFollow.h"
#include "platform/physics/Rigidbody2D.h"

namespace wompel {
namespace {

using test::RaceOptions;
using test::RaceWorld;
using test::lastFrameTexts;
using test::showsText;
using test::buttonAt;

// A null object gives null, so a missing child can be passed straight in.
Text* textAt(GameObject* o) { return o ? o->getComponent<Text>() : nullptr; }

// Crashes and runs until the countdown has ended in a respawn or game over.
void crashAndWait(RaceWorld& w) {
  // An ASSERT in a helper leaves the helper alone, and the calling test goes on after it. The wait
  // has two exits because the last life ends in game over, not in a respawn.
  IngameManager& m = w.igm();
  m.crash();
  ASSERT_TRUE(m.isCrashed);
  ASSERT_TRUE(w.until([&] { return !m.isCrashed || m.isGameOver; }, 400));
}

// Moves the car like a respawn does (its wheels are bodies of their own).
void placeCar(RaceWorld& w, Vec3 at) {
  // The order matters: off, move, on. Moved while active, the car would leave its wheels behind.
  // The rotation is reset as well, so that a car that was tilted when it was picked up stands
  // upright again.
  w.car()->setActive(false);
  w.car()->transform().setPosition(at);
  w.car()->transform().setRotation(Quat{});
  w.car()->setActive(true);
}

TEST(RaceFlow, StartShowsTheIntroWithTheTrackOffAndThenRuns) {
  RaceWorld w;
  IngameManager& m = w.igm();
  EXPECT_TRUE(w.active(m.Intro));
  EXPECT_FALSE(w.racing());
  EXPECT_FALSE(w.car()->activeSelf());
  EXPECT_FALSE(w.active(m.ingameOverlay));
  EXPECT_TRUE(w.active(m.canvasButtons)) << "shown whenever the pause menu is hidden";
  EXPECT_FALSE(w.active(m.Outro));
  EXPECT_FALSE(w.active(m.CompletionScreen));
  EXPECT_FALSE(w.active(m.wompelGhost)) << "the ghost copy stays off in a single-player race";
  EXPECT_EQ(w.ctl().jumpForce, 14.0f);
  EXPECT_EQ(w.events("started Brauerei"), 1);
  // Until a checkpoint is passed, the start point is the place to respawn, so it has to be set
  // before the first crash can happen.
  EXPECT_EQ(m.lastCheckpoint, m.startPoint->transform().position());
  // The time text moved 5 units to the right of where the scene put it, aligned left.
  auto* timeRect = m.timeTextObject->gameObject().getComponent<RectTransform>();
  ASSERT_NE(timeRect, nullptr);
  EXPECT_FLOAT_EQ(timeRect->anchoredPosition().x, -140 + 5);
  EXPECT_EQ(m.timeTextObject->alignment, TextAnchor::MiddleLeft);

  ASSERT_TRUE(w.runIntro());
  EXPECT_FALSE(w.active(m.Intro));
  EXPECT_TRUE(w.active(m.ingameOverlay));
  EXPECT_TRUE(w.car()->activeInHierarchy());
  EXPECT_EQ(m.lifesTextObject->text, "3");
  EXPECT_LT(m.time, 0.05f) << "the race time starts at the end of the intro";
  EXPECT_EQ(w.engine->time().timeScale(), 1.0f);
  // A frame is one physics step of 0.02 s, so 50 frames are one second of race time. The tolerance
  // of 0.05 covers the few steps that may have passed when the intro ended.
  w.frames(50);
  EXPECT_NEAR(m.time, 1.0f, 0.05f);
  EXPECT_EQ(m.timeTextObject->text, IngameManager::FormatTime(m.time));
  EXPECT_GT(w.car()->transform().position().x, 1.0f) << "the car drives by itself";
}

TEST(RaceFlow, ThreeCrashesEndInGameOverWithThePopupAfterTheVideo) {
  RaceWorld w;
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.runIntro());
  std::vector<std::string> shown;
  // The text is noted after each countdown, not directly after the crash, because the life is
  // taken when the countdown ends. That gives 2, 1 and 0.
  for (int i = 0; i < 3; ++i) {
    crashAndWait(w);
    shown.push_back(m.lifesTextObject->text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "1", "0"}));
  EXPECT_TRUE(m.isGameOver);
  EXPECT_TRUE(w.active(m.gameOverScreen));
  EXPECT_FALSE(w.racing());
  EXPECT_FALSE(w.active(m.ingameOverlay));
  EXPECT_FALSE(w.active(m.canvasButtons));
  EXPECT_FALSE(w.car()->activeSelf());
  EXPECT_FALSE(w.active(m.gameOverPopup)) << "the popup waits for the video";

  VideoPlayer& vp = *m.gameOverVP;
  ASSERT_TRUE(w.until([&] { return w.active(m.gameOverPopup); }, 600));
  // The popup may come up to three frames before the end of the clip, but not earlier.
  EXPECT_GE(vp.frame(), vp.frameCount() - 3);
  // The clip says the lives ran out, once; the popup below it says what to do.
  EXPECT_TRUE(showsText(lastFrameTexts(*w.engine, vp), "Keine Leben mehr"));
  for (Text* t : m.gameOverPopup->getComponentsInChildren<Text>(true))
    EXPECT_EQ(t->text.find("Keine Leben"), std::string::npos) << t->text;
  EXPECT_EQ(m.lifes, 0) << "no countdown runs on after game over";
  // A countdown that was still running would take the lives below 0 in these frames.
  w.frames(20);
  EXPECT_EQ(m.lifes, 0);
  // After the clip's sting a quiet loop plays under the popup, and keeps playing.
  ASSERT_NE(m.am.get(), nullptr);
  EXPECT_EQ(m.am->currentMusic, "LoopRuhig");
  EXPECT_GE(w.events("game over at Brauerei"), 1);

  // Child 3 restarts the level.
  Button* again = buttonAt(m.gameOverPopup->child(3));
  ASSERT_NE(again, nullptr);
  again->click();
  w.frames(2);
  // m belongs to the level that was left, so its address is all that is used here. The new manager
  // starts with 3 lives, and a single-player restart must not leave the revenge flag set.
  EXPECT_NE(&w.igm(), &m);
  EXPECT_EQ(w.igm().lifes, 3);
  EXPECT_EQ(w.settings.getInt(keys::IsRevenge), 0);
}

TEST(RaceFlow, ABottleOpenerBetweenCrashesAddsALife) {
  RaceWorld w;
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.runIntro());
  crashAndWait(w);
  crashAndWait(w);
  // Two crashes take the 3 lives to 1 and the opener makes it 2. The next crash would have been
  // the last without it; now it leaves 1, and the one after that ends the race.
  ASSERT_EQ(m.lifes, 1);
  GameObject* opener = w.engine->find("Flaschenoeffner");
  ASSERT_NE(opener, nullptr);
  placeCar(w, opener->transform().position() + Vec3{-4, 0, 0});
  ASSERT_TRUE(w.until([&] { return m.lifes == 2; }, 300)) << "the opener is picked up";
  EXPECT_EQ(m.lifesTextObject->text, "2") << "shown at once";
  crashAndWait(w);
  EXPECT_FALSE(m.isGameOver);
  crashAndWait(w);
  EXPECT_TRUE(m.isGameOver);
}

TEST(RaceFlow, ACrashRespawnsAtTheLastCheckpointPassed) {
  RaceWorld w;
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.runIntro());
  GameObject* flag = w.engine->find("Checkpoint1");
  ASSERT_NE(flag, nullptr);
  const Vec3 at = flag->transform().position();
  placeCar(w, at + Vec3{-3, 0, 0});
  // Compared exactly, which works because the checkpoint's position is taken over unchanged. The
  // car starts 3 units before the flag so that it drives past it.
  ASSERT_TRUE(w.until([&] { return m.lastCheckpoint == at; }, 200));
  w.frames(150);  // far past it
  EXPECT_GT(w.car()->transform().position().x, at.x + 10);
  crashAndWait(w);
  EXPECT_EQ(m.lifes, 2);
  Vec3 p = w.car()->transform().position();
  EXPECT_NEAR(p.x, at.x, 0.05f);
  EXPECT_NEAR(p.y, at.y, 0.05f);
  // Has to be checked before more frames run: the wait stops as the respawn happens, when the
  // timer holds its full starting value. Later it would already have run down a little.
  EXPECT_FLOAT_EQ(w.ctl().respawnAndLandingTimer, m.crashingDelay);
  w.frames(100);
  EXPECT_GT(w.car()->transform().position().x, at.x + 2) << "drives on after the respawn";
}

TEST(RaceFlow, PauseFreezesRaceTimeAndCrashCountdown) {
  RaceWorld w;
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.runIntro());
  w.frames(20);
  m.crash();
  // Ten frames bring the countdown under way without finishing it, so the pause falls in the
  // middle of a crash.
  w.frames(10);
  // The overlay's pause button: a click sound and the menu.
  Button* pause = m.ingameOverlay->getComponentInChildren<Button>();
  ASSERT_NE(pause, nullptr);
  pause->click();
  w.frames(1);
  EXPECT_TRUE(w.active(m.pauseMenu));
  EXPECT_FALSE(w.active(m.canvasButtons));
  EXPECT_EQ(w.engine->time().timeScale(), 0.0f);
  const float time = m.time, countdown = m.crashTimer;
  const Vec3 car = w.car()->transform().position();
  // 300 frames are 6 s, longer than the countdown, which ends within 200 frames once the race is
  // resumed. A countdown that ignored the pause would therefore have taken a life by now. The
  // values are compared exactly because they must not move at all.
  w.frames(300);
  EXPECT_EQ(m.time, time);
  EXPECT_EQ(m.crashTimer, countdown);
  EXPECT_EQ(m.lifes, 3);
  EXPECT_EQ(w.car()->transform().position(), car);

  // The resume button of the menu (child 0 of child 1).
  Button* resume = buttonAt(m.pauseMenu->child(1)->child(0));
  ASSERT_NE(resume, nullptr);
  resume->click();
  w.frames(1);
  EXPECT_FALSE(w.active(m.pauseMenu));
  EXPECT_TRUE(w.active(m.canvasButtons));
  EXPECT_EQ(w.engine->time().timeScale(), 1.0f);
  ASSERT_TRUE(w.until([&] { return !m.isCrashed; }, 200));
  EXPECT_EQ(m.lifes, 2);
  EXPECT_GT(m.time, time);
}

TEST(RaceFlow, DoubleTapAndF6SkipTheRunningVideo) {
  {
    RaceWorld w;
    IngameManager& m = w.igm();
    w.frames(10);
    w.tap({5, 400});
    w.frames(40);  // 0.8 s: too slow for a double tap
    w.tap({5, 400});
    w.frames(1);
    // This check has to stand between the second and the third tap. The third follows the second
    // within a frame or so and may already count as a double tap with it.
    EXPECT_LT(m.introVP->frame(), m.introVP->frameCount() - 10);
    w.tap({5, 400});
    w.frames(5);
    w.tap({5, 400});
    EXPECT_GE(m.introVP->frame(), m.introVP->frameCount() - 3);
    EXPECT_TRUE(w.until([&] { return w.racing(); }, 10));
  }
  {
    RaceWorld w;
    IngameManager& m = w.igm();
    w.frames(5);
    w.press(Key::F6);
    EXPECT_GE(m.introVP->frame(), m.introVP->frameCount() - 3);
    ASSERT_TRUE(w.until([&] { return w.racing(); }, 10));
    // During the race nothing plays, so F6 and taps change nothing.
    w.press(Key::F6);
    w.tap({5, 400});
    w.tap({5, 400});
    EXPECT_TRUE(w.racing());
    // With no video playing, the key and the taps above must leave nothing pending that would skip
    // the game over clip later. The clip is then skipped by a fresh press.
    for (int i = 0; i < 3; ++i) {
      m.crash();
      ASSERT_TRUE(w.until([&] { return !m.isCrashed || m.isGameOver; }, 400));
    }
    ASSERT_TRUE(m.isGameOver);
    w.frames(2);
    w.press(Key::F6);
    w.frames(1);
    EXPECT_TRUE(w.active(m.gameOverPopup)) << "the popup comes up at once";
  }
  {
    // A challenge race still waits for the opponent's ghost after the skip.
    RaceOptions o;
    o.challenge = true;
    o.stallingServer = true;
    RaceWorld w(o);
    IngameManager& m = w.igm();
    w.tap({5, 400});
    w.tap({5, 400});
    EXPECT_GE(m.introVP->frame(), m.introVP->frameCount() - 3);
    w.frames(100);
    EXPECT_FALSE(w.racing());
    // The server never answers in this race, so the flag is set by hand. The race then starts
    // within 5 frames, which shows that the skipped intro was waiting for the ghost and for
    // nothing else.
    m.wr->ghostIsReady = true;
    EXPECT_TRUE(w.until([&] { return w.racing(); }, 5));
  }
}

TEST(RaceFlow, DevelopmentKeys) {
  RaceWorld w;
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.runIntro());

  w.press(Key::F3);
  // F3 adds 10 to the 3 lives but leaves the text as it is, while F5 below updates both the score
  // and its text. F4 puts the lives back to 3 and moves the car to the finish.
  EXPECT_EQ(m.lifes, 13);
  EXPECT_EQ(m.lifesTextObject->text, "3") << "the lives text is not refreshed";

  w.press(Key::F5);
  EXPECT_EQ(m.score, 100);
  EXPECT_TRUE(w.logged("neuer score: 100"));
  EXPECT_EQ(m.scoreTextObject->text, "100");

  w.press(Key::F4);
  EXPECT_EQ(m.levelVersion, -1);
  EXPECT_EQ(m.lifes, 3);
  GameObject* end = w.engine->find("LevelEnd");
  ASSERT_NE(end, nullptr);
  EXPECT_NEAR(w.car()->transform().position().x, end->transform().position().x, 0.3f);
  EXPECT_TRUE(w.until([&] { return m.playerHasFinished; }, 200)) << "the finish line sees the car";

  struct Case {
    Key key;
    int wheels, exhaust, spoiler;
  };
  for (Case c : {Case{Key::F7, 0, 0, 0}, Case{Key::F8, 1, 3, 3}, Case{Key::F9, 0, 1, 0}}) {
    // All three settings start at 2, a value no case expects, so a key that forgets to write one
    // of them is noticed. The keys write the settings first and then restart, which is why the
    // manager changes each time.
    w.settings.setInt(keys::CurrentWheels, 2);
    w.settings.setInt(keys::CurrentExhaust, 2);
    w.settings.setInt(keys::CurrentSpoiler, 2);
    IngameManager* before = &w.igm();
    w.press(c.key);
    w.frames(1);
    EXPECT_NE(&w.igm(), before) << "restarted";
    EXPECT_EQ(w.settings.getInt(keys::CurrentWheels), c.wheels);
    EXPECT_EQ(w.settings.getInt(keys::CurrentExhaust), c.exhaust);
    EXPECT_EQ(w.settings.getInt(keys::CurrentSpoiler), c.spoiler);
  }
  IngameManager* before = &w.igm();
  // A plain restart of the same level. The address is taken anew because the loop above has
  // replaced the manager several times.
  w.press(Key::F2);
  w.frames(1);
  EXPECT_NE(&w.igm(), before);
  EXPECT_EQ(w.engine->scenes().activeScene().name(), "levelBrauerei");
}

TEST(RaceFlow, RestartSetsRevengeByRaceKindAndTheMapClearsTheChallenge) {
  for (bool challenge : {false, true}) {
    RaceOptions o;
    o.challenge = challenge;
    RaceWorld w(o);
    IngameManager& m = w.igm();
    EXPECT_EQ(m.isMultiplayer, challenge);
    // A rematch needs an opponent read in this race.
    if (challenge) {
      // Without this wait the restart would come while the search is still going on, and the flag
      // would stay 0 in a challenge too.
      ASSERT_TRUE(w.waitReal([&] { return m.ghostIsCreated; }));
    }
    m.showPauseMenu();
    Button* restart = buttonAt(m.pauseMenu->child(1)->child(1));
    ASSERT_NE(restart, nullptr);
    restart->click();
    w.frames(2);
    EXPECT_EQ(w.settings.getInt(keys::IsRevenge), challenge ? 1 : 0) << challenge;
    // The pause menu had stopped the time. The scale belongs to the engine and outlives the level,
    // so both ways out of the menu have to put it back to 1, or the next scene would stand still.
    EXPECT_EQ(w.engine->time().timeScale(), 1.0f);
    EXPECT_EQ(w.engine->scenes().activeScene().name(), "levelBrauerei");

    // Back to the map: the challenge flag is cleared.
    IngameManager& again = w.igm();
    again.showPauseMenu();
    buttonAt(again.pauseMenu->child(1)->child(3))->click();
    w.frames(2);
    EXPECT_EQ(w.engine->scenes().activeScene().name(), "MapScene");
    EXPECT_EQ(w.settings.getInt(keys::IsMultiplayerActive), 0);
    EXPECT_EQ(w.engine->time().timeScale(), 1.0f);
  }
}

TEST(RaceFlow, ChallengeWithoutConnectionShowsTheOfflineDialog) {
  RaceOptions o;
  o.challenge = true;
  o.online = false;
  RaceWorld w(o);
  IngameManager& m = w.igm();
  GameObject* dialog = m.offlineDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->name(), "offlineDialog");
  EXPECT_TRUE(dialog->activeInHierarchy());
  // The dialog hangs beside the pause menu and has the same arrangement of children, so the
  // indexes for the buttons are the same in both. That is also why its text can be measured
  // against the menu's: 10 units lower.
  EXPECT_EQ(dialog->parent(), m.pauseMenu->parent());
  EXPECT_FALSE(w.active(m.pauseMenu));
  EXPECT_FALSE(w.active(m.canvasButtons));
  EXPECT_TRUE(w.active(m.Intro)) << "the intro still plays behind the dialog";

  GameObject* buttons = dialog->child(1);
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(textAt(buttons->child(2))->text, "\nVERBINDE DICH MIT DEM INTERNET, \nUM IM WETTRENNEN MODUS ZU FAHREN!");
  auto rectOf = [](GameObject* o) { return o->getComponent<RectTransform>(); };
  w.frames(1);  // a layout pass keeps the moves
  EXPECT_FLOAT_EQ(rectOf(buttons->child(2))->anchoredPosition().y,
                  rectOf(m.pauseMenu->child(1)->child(2))->anchoredPosition().y - 10);
  GameObject* restart = buttons->child(1);
  EXPECT_EQ(textAt(restart->child(1))->text, "ERNEUT LADEN");
  EXPECT_FLOAT_EQ(restart->transform().localPosition().x, 0);
  EXPECT_FLOAT_EQ(restart->transform().localPosition().y, -83);
  EXPECT_FALSE(buttons->child(3)->activeSelf()) << "no back button";
  // The challenge stays active while the dialog is open, so that loading again leads to another
  // attempt at the challenge. Going to the map is what clears it.
  EXPECT_EQ(w.settings.getInt(keys::IsMultiplayerActive), 1);

  // The resume button now leads to the map.
  buttonAt(buttons->child(0))->click();
  w.frames(2);
  EXPECT_EQ(w.engine->scenes().activeScene().name(), "MapScene");
  EXPECT_EQ(w.settings.getInt(keys::IsMultiplayerActive), 0);
}

TEST(RaceFlow, SinglePlayerWithoutConnectionWarnsAndRaces) {
  RaceOptions o;
  o.online = false;
  RaceWorld w(o);
  // Unlike a challenge, this race needs no opponent from the server. A toast is enough, no dialog
  // comes up, and the intro leads into the race as usual.
  ASSERT_TRUE(w.device->currentToast().has_value());
  EXPECT_EQ(w.device->currentToast()->text, "Du hast kein Internet.\n Highscore wird nicht gespeichert");
  EXPECT_EQ(w.igm().offlineDialog(), nullptr);
  EXPECT_TRUE(w.runIntro());
}

TEST(RaceFlow, CameraSizeFollowsTheScreenShape) {
  struct Case {
    int width, height;
    float size;
    const char* line;  // expected log line, or nullptr for none
  };
  float groundShare169 = 0;
  for (Case c : {Case{1920, 1080, 8.75f, nullptr}, Case{2048, 1536, 12, "IPAD 1.33"}, Case{2340, 1080, 8.75f, "wide!"}}) {
    RaceOptions o;
    o.screenWidth = c.width;
    o.screenHeight = c.height;
    RaceWorld w(o);
    Camera* cam = Camera::main(*w.engine);
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->orthographicSize, c.size) << c.width << "x" << c.height;
    // The share of the view below the start's ground stays that of the wide screen.
    const float ground = (cam->orthographicSize - cam->transform().position().y) / (2 * cam->orthographicSize);
    // The first case is the 16:9 screen and supplies the value for the other two, so it has to
    // stay first. 0 stands for "not set yet".
    if (groundShare169 == 0) groundShare169 = ground;
    EXPECT_NEAR(ground, groundShare169, 1e-4f) << c.width << "x" << c.height;
    if (c.line) {
      EXPECT_TRUE(w.logged(c.line)) << c.line;
    } else {
      EXPECT_FALSE(w.logged("IPAD") || w.logged("wide!"));
    }
  }
}

TEST(RaceFlow, TheFollowCameraStartsWhenTheCarIsNearAndStopsAtTheFinish) {
  RaceWorld w;
  IngameManager& m = w.igm();
  Camera* cam = Camera::main(*w.engine);
  ASSERT_NE(cam, nullptr);
  auto* follow = cam->gameObject().getComponent<CameraFollow>();
  ASSERT_NE(follow, nullptr);
  ASSERT_TRUE(w.runIntro());
  EXPECT_TRUE(m.cameraEnabled);
  EXPECT_TRUE(follow->enabled());
  // Taken after the camera has been fitted to the screen, since that step may set its height. From
  // here on it has to stay exactly the same while the car drives over uneven ground.
  const float y = cam->transform().position().y;
  w.frames(300);
  EXPECT_NEAR(cam->transform().position().x, w.car()->transform().position().x + follow->offset.x, 1.0f);
  EXPECT_EQ(cam->transform().position().y, y) << "the camera never moves vertically";
  w.press(Key::F4);
  // F4 sets the car down at the finish, and passing it switches the follow script off. The camera
  // then stays where it is.
  ASSERT_TRUE(w.until([&] { return !follow->enabled(); }, 100));
  EXPECT_TRUE(w.logged("camera Disabled"));
}

TEST(RaceFlow, TheSpaceKeyAndTheOnScreenControlMakeTheCarJump) {
  RaceWorld w;
  ASSERT_TRUE(w.runIntro());
  auto* body = w.car()->getComponent<Rigidbody2D>();
  ASSERT_NE(body, nullptr);
  auto jumps = [&](const std::function<void()>& press) {
    // Each attempt begins with this wait, so the height left from one jump cannot count for the
    // next.
    w.frames(60);  // on the ground again, jump timer run down
    const float before = w.car()->transform().position().y;
    press();
    // Starts at the height before the press, so the result is never negative. The following 30
    // frames are 0.6 s. A jump has to gain more than 0.8, while bumps of the track alone must stay
    // under 0.3, which keeps the two apart.
    float highest = before;
    for (int i = 0; i < 30; ++i) {
      w.frames(1);
      highest = std::max(highest, w.car()->transform().position().y);
    }
    return highest - before;
  };
  EXPECT_GT(jumps([&] { w.press(Key::Space); }), 0.8f) << "space key";
  // The jump control sits at the bottom right (canvas 1920 x 1080, the screen's own size here).
  EXPECT_GT(jumps([&] { w.tap({190, 190}); }), 0.8f) << "on-screen control";
  EXPECT_LT(jumps([] {}), 0.3f) << "no jump without a press";
}

TEST(RaceFlow, ALevelWithoutScreensStillRunsToItsEnd) {
  // Only the race manager, the car and a track: every screen, text and video is missing.
  RaceOptions o;
  o.scene = "raceBare";
  RaceWorld w(o);
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.until([&] { return w.racing(); }, 5)) << "no intro video to wait for";
  // These calls reach for texts, screens and menus that this scene does not have. No result is
  // checked; the point is that the race survives them and goes on to the crash below.
  w.press(Key::F5);
  w.tap({5, 5});
  w.tap({5, 5});
  m.showPauseMenu();
  m.resume();
  crashAndWait(w);
  EXPECT_EQ(m.lifes, 2);
  w.press(Key::F4);
  ASSERT_TRUE(w.until([&] { return m.completionscreenShown; }, 400)) << "the finish without an outro video";
  // The crash left 2 lives, but F4 sets them to 3 again before the finish, so the stored highscore
  // is 300 and not 200.
  EXPECT_EQ(w.settings.getInt("ValdoreckWompelCarHighscoreBare"), 300) << "F4 gave back 3 lives";

  RaceWorld again(o);
  IngameManager& n = again.igm();
  ASSERT_TRUE(again.until([&] { return again.racing(); }, 5));
  for (int i = 0; i < 3; ++i) crashAndWait(again);
  EXPECT_TRUE(n.isGameOver);
  again.frames(5);
  // With no clip to wait for, the step that normally follows the end of the video has to run
  // without one. Otherwise a game over in such a level would never offer a way out.
  EXPECT_TRUE(n.gameOverListenersAlreadyAdded) << "no video: the popup step runs at once";
}

TEST(RaceFlow, TheShippedLevelRunsFromIntroToCompletion) {
  RaceWorld w(test::realLevel());
  IngameManager& m = w.igm();
  // Everything the race start looks up by tag or name was found.
  for (const char* tag : {"MainCamera", "AudioManager"}) EXPECT_NE(w.engine->findWithTag(tag), nullptr) << tag;
  // These references are filled by lookups when the race starts, and a renamed or missing object
  // leaves one of them null. Checking them first names the culprit, where the play-through below
  // would fail somewhere later.
  EXPECT_NE(m.ingameOverlay.get(), nullptr);
  EXPECT_NE(m.lifesTextObject.get(), nullptr);
  EXPECT_NE(m.scoreTextObject.get(), nullptr);
  EXPECT_NE(m.timeTextObject.get(), nullptr);
  EXPECT_NE(m.completionText.get(), nullptr);
  EXPECT_NE(m.introVP.get(), nullptr);
  EXPECT_NE(m.outroVP.get(), nullptr);
  EXPECT_NE(m.gameOverVP.get(), nullptr);
  EXPECT_NE(m.wompelGhost.get(), nullptr);
  EXPECT_NE(m.WompelCar.get(), nullptr);
  EXPECT_NE(m.startPoint.get(), nullptr);
  EXPECT_NE(m.level.get(), nullptr);
  w.press(Key::F6);
  ASSERT_TRUE(w.runIntro());
  w.frames(100);
  EXPECT_GT(w.car()->transform().position().x, 5.0f);
  w.press(Key::F4);
  ASSERT_TRUE(w.until([&] { return w.active(m.Outro); }, 300));
  // The outro needs a moment to get going before F6 can skip it, since the key acts on a video
  // that is running.
  w.frames(2);
  w.press(Key::F6);
  ASSERT_TRUE(w.until([&] { return m.completionscreenShown; }, 20));
  EXPECT_TRUE(w.active(m.CompletionScreen));
}

}  // namespace
}  // namespace wompel

namespace wompel::test {
namespace {

TEST(RaceFlowDesktop, EscapePausesTheRunningRaceAndResumesIt) {
  RaceWorld w;
  ASSERT_TRUE(w.runIntro());
  w.press(Key::Escape);
  // One more frame after the key lets the change reach the menu and the time scale. The second
  // press has to work although the time stands at 0, so the key must be read in a part of the
  // frame that the pause does not stop.
  w.frames(1);
  EXPECT_TRUE(w.active(w.igm().pauseMenu));
  EXPECT_EQ(w.engine->time().timeScale(), 0);
  w.press(Key::Escape);
  w.frames(1);
  EXPECT_FALSE(w.active(w.igm().pauseMenu));
  EXPECT_EQ(w.engine->time().timeScale(), 1);
}

}  // namespace
}  // namespace wompel::test

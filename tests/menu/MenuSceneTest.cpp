// The shipped menu scene, headless: first start, splash, screen shapes,
// panels, switches, sharing, hidden tools and the desktop keys.
#include "menu/MenuTestSupport.h"

#include "data/LevelCatalogue.h"
#include "platform/present/audio/AudioSource.h"

namespace wompel::test {
namespace {

// The main panel's buttons are found under this path; the other panels are its siblings below
// MainMenuParent.
constexpr const char* kMain = "Canvas/MainMenuParent/MainMenu";

// A fresh player has no name yet, so the login panel follows the splash, with no close button and
// a start button that cannot be pressed.
TEST(MenuScene, FirstStartPlaysTheSplashThenAsksForANameWithMusicAndSoundsOn) {
  MenuWorld w({.player = Player::Fresh});
  MainMenuManager& m = w.menu();
  EXPECT_TRUE(m.showVideo);
  EXPECT_TRUE(m.vp->isPlaying());
  EXPECT_EQ(w.front(), "");  // nothing but the splash
  ASSERT_TRUE(w.until([&] { return m.splashToLoginToggled; }, 30));
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_TRUE(w.shown(m.MainMenu));  // beneath the login panel
  EXPECT_FALSE(w.shown(m.loginCloseButton));
  EXPECT_FALSE(m.StartButton->interactable);
  EXPECT_EQ(w.stored(keys::HasRecentlyPlayed), "True");
  // Levels count from 0, so a stored 0 would already mean that the first level is completed; -1
  // stands for none.
  EXPECT_EQ(w.settings.getInt(keys::HighestLevelCompleted), -1);
  EXPECT_EQ(w.settings.getInt(keys::HighestLevelCompletedAnimation), -1);
  // The music switch was applied: the menu music plays.
  AudioManager* audio = AudioManager::find(*w.engine);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->currentMusic, "LoopLandkarte");
  // The switches sit in a fixed order that the other tests rely on too: 0 is music, 1 sounds, 2
  // push. A value of 1 is on.
  EXPECT_EQ(m.sliders[0]->value(), 1);
  EXPECT_EQ(m.sliders[1]->value(), 1);
  // The splash fades out at 2 per second.
  w.frames(40);
  // A fade from 1 at 2 per second takes 0.5 s, or 30 frames. After 40 frames the alpha must rest
  // at exactly 0 and not have run below it.
  EXPECT_EQ(m.vp->targetCameraAlpha, 0);
}

TEST(MenuScene, RegisteredPlayerGoesStraightToTheMainPanel) {
  MenuWorld w;
  MainMenuManager& m = w.menu();
  EXPECT_FALSE(m.showVideo);
  // With no splash to wait for, the flag is already set when the world is ready, so code waiting
  // on it does not hang.
  EXPECT_TRUE(m.splashToLoginToggled);
  EXPECT_EQ(m.vp->targetCameraAlpha, 0);
  EXPECT_EQ(w.front(), "MainMenu");
  EXPECT_TRUE(m.StartButton->interactable);
  EXPECT_EQ(m.changedPlaceholder->text, "Anna#1234");
}

TEST(MenuScene, TwoTapsWithinHalfASecondSkipTheSplash) {
  for (auto [gapFrames, skips] : {std::pair{24, true}, std::pair{36, false}}) {  // 0.4 s and 0.6 s
    MenuWorld w({.player = Player::Fresh});
    VideoPlayer& vp = *w.menu().vp;
    // Both taps are booked before any frame runs, so nextFrame() gives the same base for each and
    // the second lands exactly gapFrames after the first.
    w.input->tap(w.nextFrame(), {50, 50});
    w.input->tap(w.nextFrame() + static_cast<uint64_t>(gapFrames), {50, 50});
    // Two frames beyond the gap carry the run past the second tap.
    w.frames(gapFrames + 2);
    // Skipping moves the video to its last frame, and the move to the next panel follows from
    // there. With the wider gap neither may have happened.
    EXPECT_EQ(vp.frame() == vp.frameCount() - 1, skips) << gapFrames << " frames apart";
    EXPECT_EQ(w.menu().splashToLoginToggled, skips) << gapFrames;
  }
}

// The scene starts with a camera, image and scale that are none of the
// layout's: what the shape sets shows, and what it leaves stays.
TEST(MenuScene, ScreenShapeChoosesCameraImageAndScale) {
  // The expected values mix what the shape sets with what the hook below put there. 1920x1080
  // (1.78) sets camera, image and scale; 2048x1536 (1.33) sets just the camera; 2340x1080 (2.17)
  // sets camera and image, and the scale stays 2.
  struct Case {
    int w, h;
    float camera;
    const char* image;
    float scale;
    const char* line;
  };
  for (const Case& c : {Case{1920, 1080, 280, "menu_bg_169", 0.582f, "169"},
                        Case{2048, 1536, 370, "other", 2, "IPAD 1.33"},
                        Case{2340, 1080, 280, "menu_bg_wide", 2, "wide!"}}) {
    MenuOptions o{.screenWidth = c.w, .screenHeight = c.h};
    // This has to run before the menu applies the screen shape, otherwise it would overwrite the
    // values under test.
    o.loaded = [](Engine& e) {
      Camera::main(e)->orthographicSize = 1;
      GameObject* main = e.findWithTag("MainMenuManager")->getComponent<MainMenuManager>()->MainMenu.get();
      main->getComponent<Image>()->sprite = "other";
      main->transform().setLocalScale({2, 2, 2});
    };
    MenuWorld w(o);
    MainMenuManager& m = w.menu();
    EXPECT_FLOAT_EQ(Camera::main(*w.engine)->orthographicSize, c.camera) << c.w;
    EXPECT_EQ(m.MainMenu->getComponent<Image>()->sprite, c.image) << c.w;
    EXPECT_NEAR(m.MainMenu->transform().localScale().x, c.scale, 1e-4) << c.w;
    // Checking z as well as x shows that the scale is applied beyond the width.
    EXPECT_NEAR(m.MainMenu->transform().localScale().z, c.scale, 1e-4) << c.w;
    EXPECT_TRUE(w.logged(c.line)) << c.w;
  }
}

// Every round ends on the main panel, which the next round needs because its button is clicked
// there.
TEST(MenuScene, ButtonsOpenEachPanelAndCloseReturnsToTheMainPanel) {
  MenuWorld w;
  struct Case {
    const char* button;
    const char* panel;
    const char* event;
  };
  // A null event means that no analytics event is checked for this button.
  for (const Case& c : {Case{"SettingsButton", "SettingsMenu", nullptr}, Case{"HelpButton", "HelpMenu", "opened help"},
                        Case{"HighscoreButton", "HighscoreMenu", "opened highscore"},
                        Case{"ShareButton", "ShareMenu", "opened share"}}) {
    w.click(std::string(kMain) + "/" + c.button);
    EXPECT_EQ(w.front(), c.panel) << c.button;
    if (c.event) {
      EXPECT_EQ(w.events(c.event), 1) << c.event;
    }
    // The highscore panel has its close button directly below it; the other panels keep theirs
    // inside a "Panel" child.
    w.click("Canvas/MainMenuParent/" + std::string(c.panel) + "/" +
            (std::string(c.panel) == "HighscoreMenu" ? "CloseButton" : "Panel/CloseButton"));
    EXPECT_EQ(w.front(), "MainMenu") << c.panel;
  }
  // Exactly one of the five panels, or none, is active.
  int shown = 0;
  // The main panel is not in this list, so the sum is 0 although the main panel is in front.
  for (auto& p : w.menu().Menus) shown += w.shown(p);
  EXPECT_EQ(shown, 0);
}

TEST(MenuScene, StartGoesToTheMapScene) {
  MenuWorld w;
  w.click(std::string(kMain) + "/StartButton");
  EXPECT_EQ(w.events("pressed start"), 1);
  // The load takes some frames to finish, so the scene's name is polled rather than read straight
  // after the click.
  ASSERT_TRUE(w.until([&] { return w.engine->scenes().activeScene().name() == "MapScene"; }, 10));
}

TEST(MenuScene, SwitchesToggleMusicAndSoundsAndThePushSwitchOnlyMoves) {
  MenuWorld w;
  MainMenuManager& m = w.menu();
  AudioManager* audio = AudioManager::find(*w.engine);
  m.showSettingsMenu();
  w.click("Canvas/MainMenuParent/SettingsMenu/Panel/Music/Tap");
  EXPECT_EQ(m.sliders[0]->value(), 0);
  EXPECT_EQ(w.settings.getInt(keys::Music), 0);
  EXPECT_EQ(audio->currentMusic, "");
  w.click("Canvas/MainMenuParent/SettingsMenu/Panel/Music/Tap");
  EXPECT_EQ(w.settings.getInt(keys::Music), 1);
  EXPECT_EQ(audio->currentMusic, "LoopLandkarte");

  w.click("Canvas/MainMenuParent/SettingsMenu/Panel/Sounds/Tap");
  EXPECT_EQ(w.settings.getInt(keys::Sounds), 0);
  w.click("Canvas/MainMenuParent/SettingsMenu/Panel/Sounds/Tap");
  EXPECT_EQ(w.settings.getInt(keys::Sounds), 1);

  // The whole store is compared as text, so a write to any key by the push switch would show, not
  // just one to a key this test knows.
  const std::string before = w.settings.toJson();
  w.click("Canvas/MainMenuParent/SettingsMenu/Panel/Push/Tap");
  EXPECT_EQ(m.sliders[2]->value(), 1);
  EXPECT_EQ(w.settings.toJson(), before);
  // Reopening the panel shows the stored switches.
  w.settings.setInt(keys::Music, 0);
  // Writing to the store does not move a slider. The panel is left and opened again so that the
  // switch, last seen on, has to pick up the stored 0.
  m.showMainMenu();
  m.showSettingsMenu();
  EXPECT_EQ(m.sliders[0]->value(), 0);
}

TEST(MenuScene, ShareTextCarriesTheBestLevelScoreAndGoesToTheDevice) {
  MenuWorld w;
  // Two different scores tell the maximum from a sum or from the last one stored: the text must
  // say 350, not 470 or 120.
  w.settings.setInt(highscoreKey("Velmarn"), 350);
  w.settings.setInt(highscoreKey("Trier"), 120);
  w.menu().showShareMenu();
  MainMenuManager& m = w.menu();
  EXPECT_EQ(m.shareText, m.shareText1 + "350" + m.shareText2);
  w.click("Canvas/MainMenuParent/ShareMenu/Panel/WhatsAppButton");
  // The clipboard gets the share text followed by the store link, while shareText itself stays
  // without the link.
  EXPECT_EQ(w.device->clipboard(), m.shareText + m.playstoreLink);
  EXPECT_EQ(w.events("shared via whatsapp"), 1);
  bool opened = false;
  // The whole action list is searched, since sharing may record more than the opened address.
  for (const DeviceAction& a : w.device->actions()) opened |= a.kind == DeviceAction::Kind::OpenUrl && a.value.starts_with("https://wa.me/");
  EXPECT_TRUE(opened);
  w.click("Canvas/MainMenuParent/ShareMenu/Panel/MailButton");
  // Mail is the latest action, so the last entry is the one to look at. The subject must be
  // percent-encoded, with %20 for the space.
  EXPECT_TRUE(w.device->actions().back().value.starts_with("mailto:?subject=Valdoreck%20WompelCar&"))
      << w.device->actions().back().value;
}

TEST(MenuScene, LegalPagesOpenTheConfiguredAddresses) {
  MenuWorld w;
  w.menu().showSettingsMenu();
  w.click("Canvas/MainMenuParent/SettingsMenu/Panel/ImprintButton");
  w.click("Canvas/MainMenuParent/SettingsMenu/Panel/PrivacyButton");
  std::vector<std::string> urls;
  for (const DeviceAction& a : w.device->actions()) {
    if (a.kind == DeviceAction::Kind::OpenUrl) urls.push_back(a.value);
  }
  // Comparing the complete list checks the order of the two pages and also that no further address
  // was opened.
  EXPECT_EQ(urls, (std::vector<std::string>{w.menu().imprintUrl, w.menu().privacyUrl}));
}

TEST(MenuScene, HiddenResetCountsTwelveActivationsEachWithinThreeSeconds) {
  struct Case {
    int clicks;
    float gapSeconds;
    bool resets;
  };
  for (const Case& c : {Case{11, 0.5f, false}, Case{12, 0.5f, true}, Case{12, 2.9f, true}, Case{12, 3.1f, false}}) {
    MenuWorld w;
    w.settings.setInt(keys::Money, 77);
    MainMenuManager& m = w.menu();
    for (int i = 0; i < c.clicks; ++i) {
      // The wait comes between activations, so 12 clicks have 11 gaps. A gap of 2.9 s is 174
      // frames, below the 180 that make up three seconds.
      if (i > 0) w.frames(static_cast<int>(c.gapSeconds * 60));
      m.hiddenReset();
    }
    // The 77 stored above serves as a marker: it survives unless the reset ran, which sets the
    // money to 0.
    EXPECT_EQ(w.settings.getInt(keys::Money) == 0, c.resets) << c.clicks << " clicks " << c.gapSeconds << " s apart";
    if (c.resets) {
      EXPECT_EQ(w.stored(keys::HasAlreadyPlayed), "False");
      EXPECT_EQ(w.stored(keys::HasRecentlyPlayed), "False");
      EXPECT_EQ(w.settings.getInt(keys::HighestLevelCompleted), -1);
      EXPECT_FALSE(w.settings.hasKey(keys::PlayerNameWithHashtag));
    }
  }
}

TEST(MenuScene, HiddenResetSitsOnTheLogo) {
  MenuWorld w;
  w.click(std::string(kMain) + "/HiddenReset");
  EXPECT_EQ(w.menu().hiddenResetClicks, 1);
  // The timer is set to 3 by the click and has already lost one step when click() returns.
  EXPECT_FLOAT_EQ(w.menu().hiddenResetTimer, 3 - MenuWorld::kStep);
}

TEST(MenuScene, MoneyAndUnlockTools) {
  MenuWorld w;
  w.settings.setInt(keys::Money, 100);
  w.menu().showSettingsMenu();
  w.click("Canvas/MainMenuParent/SettingsMenu/Panel/HiddenUnlock");
  // Levels count from 0, so 8 marks the ninth level as completed.
  EXPECT_EQ(w.settings.getInt(keys::HighestLevelCompleted), 8);
  w.menu().showShareMenu();
  w.click("Canvas/MainMenuParent/ShareMenu/Panel/HiddenMoney");
  // The tool adds 2500 to the 100 already there rather than setting a fixed sum.
  EXPECT_EQ(w.settings.getInt(keys::Money), 2600);
  // The scene is loaded again by its build index: is started again (each start logs the screen shape).
  ASSERT_TRUE(w.until([&] { return w.log->count("169") == 2; }));
  // The name is the same before and after the reload, so it cannot prove one; the second log line
  // above does.
  EXPECT_EQ(w.engine->scenes().activeScene().name(), "MenuScene");
}

TEST(MenuScene, EndingTheNameEditWritesTheSettings) {
  MenuWorld w({.player = Player::Fresh});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  w.click("Canvas/MainMenuParent/LoginMenu/Panel/NameField");
  ASSERT_TRUE(w.menu().loginNameField->isFocused());
  // Taken once the field has focus, so that the difference below counts just what ending the edit
  // writes.
  const int before = w.settings.flushes;
  w.menu().loginNameField->deactivateInputField();
  EXPECT_EQ(w.settings.flushes, before + 1);
  EXPECT_FALSE(w.logged("skipped"));
}

TEST(MenuScene, EscapeGoesBackOnePanelButNotPastTheFirstName) {
  {
    MenuWorld w;
    w.menu().showHelpMenu();
    w.press(Key::Escape);
    EXPECT_EQ(w.front(), "MainMenu");
  }
  {
    MenuWorld w({.player = Player::Fresh});
    ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
    // With no name stored yet, Escape must not close the login panel, or the player would reach
    // the main panel unnamed.
    w.press(Key::Escape);
    EXPECT_EQ(w.front(), "LoginMenu");
  }
}

// The name of the control the keyboard frame is on, "" when none.
std::string framed(MenuWorld& w) {
  const Selectable* s = w.engine->system<UiSystem>()->keyboardFocus().focused();
  return s ? s->gameObject().name() : "";
}

// The steps build on each other: each key press starts from the control or panel that the one
// before it left.
TEST(MenuScene, TabShowsTheKeyboardFocusAndEnterPressesTheFocusedButton) {
  MenuWorld w;
  EXPECT_EQ(framed(w), "");
  w.press(Key::Tab);
  EXPECT_EQ(framed(w), "StartButton");  // the hidden reset on the logo takes no focus
  while (framed(w) != "SettingsButton") w.press(Key::Tab);
  w.press(Key::Return);
  EXPECT_EQ(w.front(), "SettingsMenu");
  // The settings have no default button: nothing is framed until Tab, then the music switch.
  EXPECT_EQ(framed(w), "");
  w.press(Key::Tab);
  EXPECT_EQ(framed(w), "Tap");
  // The tap areas of the switches share the name "Tap", so the parent tells which switch has the
  // focus.
  EXPECT_EQ(w.engine->system<UiSystem>()->keyboardFocus().focused()->gameObject().parent()->name(), "Music");
  w.press(Key::Space);
  EXPECT_EQ(w.settings.getInt(keys::Music), 0);
  // A controller's pad moves the focus too: on to the sound switch and back.
  w.press(Key::Down);
  EXPECT_EQ(w.engine->system<UiSystem>()->keyboardFocus().focused()->gameObject().parent()->name(), "Sounds");
  w.press(Key::Up);
  EXPECT_EQ(w.engine->system<UiSystem>()->keyboardFocus().focused()->gameObject().parent()->name(), "Music");
  // A press of the mouse hides the frame.
  w.tap({5, 5});
  EXPECT_EQ(framed(w), "");
  // Going back does not depend on a framed control: the mouse has just hidden the frame.
  w.press(Key::Escape);
  EXPECT_EQ(w.front(), "MainMenu");
}

// The question is opened three times, once for each way to answer it: Enter on the default button,
// Escape, and Enter after moving to the other button.
TEST(MenuScene, EscapeOnTheMainPanelAsksWhetherToLeaveTheGame) {
  MenuWorld w;
  MainMenuManager& m = w.menu();
  // An assertion that ends the test here keeps the lines below from using a panel that the scene
  // does not have.
  ASSERT_NE(m.quitPanel.get(), nullptr);
  w.press(Key::Escape);
  ASSERT_TRUE(w.shown(m.quitPanel));
  EXPECT_EQ(framed(w), "QuitNoButton");  // staying is what Enter does
  w.press(Key::Return);
  EXPECT_FALSE(w.shown(m.quitPanel));
  EXPECT_FALSE(w.engine->quitRequested());
  w.press(Key::Escape);  // asks again; Escape on the question stays in the game
  ASSERT_TRUE(w.shown(m.quitPanel));
  w.press(Key::Escape);
  EXPECT_FALSE(w.shown(m.quitPanel));
  EXPECT_EQ(w.front(), "MainMenu");
  w.press(Key::Escape);
  // The focus starts on No again each time the question opens, so one step to the left reaches
  // Yes.
  w.press(Key::Left);
  EXPECT_EQ(framed(w), "QuitYesButton");
  w.press(Key::Return);
  // Leaving is recorded as a request on the engine, which is why the test can read it afterwards.
  EXPECT_TRUE(w.engine->quitRequested());
}

TEST(MenuScene, AKeySkipsTheSplashAndTheNamePanelOpensReadyForTyping) {
  for (Key key : {Key::Space, Key::Return, Key::Escape}) {
    MenuWorld w({.player = Player::Fresh});
    MainMenuManager& m = w.menu();
    // The splash has to be running and unfinished when the key comes; the assertion below confirms
    // that.
    w.frames(5);
    ASSERT_FALSE(m.splashToLoginToggled);
    w.press(key);
    // The limit is 0.5 here against 30 where the splash plays to its end, so passing means that
    // the key cut it short.
    ASSERT_TRUE(w.until([&] { return m.splashToLoginToggled; }, 0.5)) << static_cast<int>(key);
    EXPECT_EQ(w.front(), "LoginMenu");
    EXPECT_TRUE(m.loginNameField->isFocused());
    // The text goes to whatever field has the focus. No click came before it, so the panel itself
    // must have focused the name field.
    w.engine->system<UiSystem>()->typeText("Ada");
    EXPECT_EQ(m.loginNameField->text, "Ada");
  }
}

TEST(MenuScene, MissingBlocklistStopsTheStartWithALogLine) {
  const auto dir = scratchDir("assets");
  MenuWorld w({.assetDir = assetsWithBlacklist(dir, std::nullopt)});
  EXPECT_TRUE(w.logged("the \"blacklist\" resource is missing"));
  // The sliders are filled later in the start than the list is read, so an empty vector shows
  // where the start stopped.
  EXPECT_TRUE(w.menu().sliders.empty());
  w.frames(3);  // the menu still runs
  EXPECT_EQ(w.front(), "MainMenu");
  // The checks in this test are EXPECTs, which let it go on, so the scratch folder is removed even
  // after a failed one.
  std::filesystem::remove_all(dir);
}

TEST(MenuScene, DamagedBlocklistIsReadAsText) {
  const auto dir = scratchDir("assets");
  const char bytes[] = "admin\r\n\0\xff\xfe\x80 Schuft \n\n\x01";
  // The length is passed explicitly because the data contains a zero byte, at which a plain C
  // string would end. The -1 drops the literal's own terminator.
  const std::string junk(bytes, sizeof bytes - 1);
  MenuWorld w({.assetDir = assetsWithBlacklist(dir, junk)});
  MainMenuManager& m = w.menu();
  // The line ends in a carriage return and a line feed; neither may stay in the entry, or no name
  // would match it.
  EXPECT_EQ(m.newBlacklist.front(), "admin");
  // The entry is in lower case, so this match also shows that case is ignored.
  EXPECT_TRUE(m.checkIfBlacklistedOrInvalid("Admin"));
  // Blank lines and stray bytes in the list must not end up blocking an ordinary name.
  EXPECT_FALSE(m.checkIfBlacklistedOrInvalid("Anna"));
  // All three switches are there, so the start ran on past the list, unlike with a missing one.
  EXPECT_EQ(m.sliders.size(), 3u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::test

namespace wompel::test {
namespace {

TEST(Opening, FreshStartFromTheFirstSceneReachesTheLoginWithMusicAndSoundsOn) {
  MenuOptions o{.player = Player::Fresh, .fromFirstScene = true};
  // Both are stored as off, so the 1s checked at the end can come only from the first start
  // switching them on.
  o.before = [](Engine&, MemorySettingsStore& s) {
    s.setInt(keys::Music, 0);  // switched off in the last run
    s.setInt(keys::Sounds, 0);
  };
  MenuWorld w(o);
  MainMenuManager& m = w.menu();
  EXPECT_TRUE(m.showVideo);  // the first scene asked for the splash
  ASSERT_TRUE(w.until([&] { return m.splashToLoginToggled; }, 30));
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_EQ(w.settings.getInt(keys::Music), 1);
  EXPECT_EQ(w.settings.getInt(keys::Sounds), 1);
  EXPECT_EQ(AudioManager::find(*w.engine)->currentMusic, "LoopLandkarte");
}

TEST(Opening, RegisteredPlayerSeesTheSplashOnceThenTheMainPanel) {
  MenuWorld w({.fromFirstScene = true});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  EXPECT_EQ(w.front(), "MainMenu");
  // Back from the map in the same run: no splash.
  w.menu().loadMap();
  // The map must really be active before the menu is loaded again, or the return would not be
  // tested.
  ASSERT_TRUE(w.until([&] { return w.engine->scenes().activeScene().name() == "MapScene"; }));
  ASSERT_TRUE(w.engine->scenes().loadScene("MenuScene"));
  // A requested scene comes in at the end of a frame and its behaviours start in the next, hence
  // two frames.
  w.frames(2);
  // menu() is called afresh because the reload created a new manager; a reference from before it
  // would be stale.
  EXPECT_FALSE(w.menu().showVideo);
  EXPECT_EQ(w.front(), "MainMenu");
}

// Back from the map with music and sounds switched off: the splash is neither
// played on unseen nor heard; at a first start its jingle follows the music switch.
TEST(Opening, SplashThatIsNotShownIsStoppedAndItsSoundFollowsTheMusicSwitch) {
  MenuWorld w({.fromFirstScene = true});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  w.menu().showSettingsMenu();
  // Index 0 is the music switch and 1 the sounds; both are on up to here, so a tap turns each off.
  w.menu().sliderTapped(0);
  w.menu().sliderTapped(1);
  ASSERT_EQ(w.settings.getInt(keys::Music), 0);
  w.menu().loadMap();
  ASSERT_TRUE(w.until([&] { return w.engine->scenes().activeScene().name() == "MapScene"; }));
  ASSERT_TRUE(w.engine->scenes().loadScene("MenuScene"));
  w.frames(3);
  VideoPlayer& vp = *w.menu().vp;
  EXPECT_FALSE(vp.isPlaying());
  const AudioSource* jingle = vp.gameObject().getComponent<AudioSource>();
  // Either outcome is silent: no audio source on the player at all, or one that is not playing.
  EXPECT_TRUE(!jingle || !jingle->isPlaying());
  EXPECT_EQ(vp.getDirectAudioVolume(0), 0);

  for (int music : {0, 1}) {
    // These worlds begin in the menu scene and not in the first one, so the music value stored
    // here is what the splash meets.
    MenuWorld first({.player = Player::Fresh, .before = [music](Engine&, MemorySettingsStore& s) { s.setInt(keys::Music, music); }});
    VideoPlayer& splash = *first.menu().vp;
    EXPECT_TRUE(splash.isPlaying()) << music;
    // The volume equals the switch: 0 is mute, 1 is full.
    EXPECT_EQ(splash.getDirectAudioVolume(0), music) << music;
    const AudioSource* src = splash.gameObject().getComponent<AudioSource>();
    // With music on, the source must exist and play; with music off, a missing source is as good
    // as a stopped one.
    EXPECT_EQ(src && src->isPlaying(), music == 1) << music;
  }
}

TEST(Opening, HiddenResetRestartsFromTheFirstSceneAsANewPlayer) {
  MenuWorld w({.fromFirstScene = true});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  // No frame runs between the calls, so the three-second timer cannot run out before the twelfth.
  for (int i = 0; i < 12; ++i) w.menu().hiddenReset();
  // The first scene has to be seen before waiting for the menu. The menu scene is still active at
  // this point, so the next wait alone would succeed at once.
  ASSERT_TRUE(w.until([&] { return w.engine->scenes().activeScene().name() == "startScene"; }));
  ASSERT_TRUE(w.until([&] { return w.engine->scenes().activeScene().name() == "MenuScene"; }));
  // One frame lets the behaviours of the new menu scene start before its manager is asked for the
  // splash state.
  w.frames(1);
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  // The player was registered when the test began; ending on the login panel shows that the name
  // was forgotten.
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "");
}

}  // namespace
}  // namespace wompel::test

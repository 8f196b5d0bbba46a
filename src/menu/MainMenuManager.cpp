/*
 * Runs the menu scene from the opening video to the player's name, the panels and the way to the
 * map. Start measures and hides panels, loads the blocklist and sets the sliders; update then
 * waits for the video to end and makes one decision between main menu and name panel. Panels
 * change through showOnly. A typed name passes the checks in showMainMenuWithInputCheck, then a
 * routine sends it through WebRequest and waits for its result flags. nameRequestInFlight_ and
 * isChangingName carry the state of that exchange, and the settings store keeps what outlives the
 * scene.
 */
#include "menu/MainMenuManager.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "audio/AudioManager.h"
#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "loading/LoadingScreen.h"
#include "menu/MenuLinks.h"
#include "menu/PlayerAndSettings.h"
#include "net/WebRequest.h"
#include "net/protocol/TextRules.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/present/Camera.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"
#include "platform/present/VideoPlayer.h"
#include "platform/present/device/Device.h"

namespace wompel {

namespace {

constexpr float kLiftSpeed = 400;  // canvas units per second

// The vertical position of a panel: its anchored y inside a canvas, else its local y.
float heightOf(GameObject* o) {
  // A missing panel counts as height 0, so start can measure panels the scene does not have.
  if (!o) return 0;
  if (auto* rt = o->getComponent<RectTransform>()) return rt->anchoredPosition().y;
  return o->transform().localPosition().y;
}

// Writes to the same coordinate heightOf reads, so the two must choose between anchored and local
// position in the same way.
void setHeight(GameObject* o, float y) {
  if (!o) return;
  if (auto* rt = o->getComponent<RectTransform>()) {
    Vec2 p = rt->anchoredPosition();
    rt->setAnchoredPosition({p.x, y});
    return;
  }
  Vec3 p = o->transform().localPosition();
  o->transform().setLocalPosition({p.x, y, p.z});
}

// One glide step towards a point 100 units above or below.
void glide(GameObject* o, float direction, float dt) {
  // The target moves along with the panel, so the step is the smaller of 100 units and 400 * dt: 8
  // units at dt 0.02, and the cap of 100 for frames longer than a quarter second. The glide has no
  // end of its own; keyboardLift stops calling it once the limit is reached, and the last step may
  // pass the limit by a part of a step.
  const float y = heightOf(o);
  const float target = y + 100 * direction;
  const float step = std::min(std::fabs(target - y), kLiftSpeed * dt);
  setHeight(o, y + step * direction);
}

// Asks for the state in the hierarchy, so a panel that is switched on under a switched-off parent
// counts as not active.
bool active(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

void setTextOf(const Ref<GameObject>& o, const std::string& text) {
  if (!o) return;
  if (auto* t = o->getComponentInChildren<Text>(true)) t->text = text;
}

// A ranking reply goes to the board tagged "PlayerAndSettings", looked up when it arrives.
std::function<void(const HighscoreRangeHelper&)> rankingToBoard(Engine& engine) {
  // The callback holds the engine and neither the menu nor the board, so a reply that comes after
  // the board is gone finds no tagged object and is dropped.
  return [&engine](const HighscoreRangeHelper& ranking) {
    if (GameObject* board = engine.findWithTag("PlayerAndSettings")) {
      if (auto* p = board->getComponent<PlayerAndSettings>()) p->updateHrh(ranking);
    }
  };
}

}  // namespace

void MainMenuManager::fields(FieldList<MainMenuManager>& f) {
  f.add("DEBUGOnOff", &MainMenuManager::DEBUGOnOff)
      .add("hasAlreadyPlayedDEBUG", &MainMenuManager::hasAlreadyPlayedDEBUG)
      .add("MainMenu", &MainMenuManager::MainMenu)
      .add("LoginMenu", &MainMenuManager::LoginMenu)
      .add("SettingsMenu", &MainMenuManager::SettingsMenu)
      .add("HelpMenu", &MainMenuManager::HelpMenu)
      .add("HighscoreMenu", &MainMenuManager::HighscoreMenu)
      .add("ShareMenu", &MainMenuManager::ShareMenu)
      .add("offlineScreen", &MainMenuManager::offlineScreen)
      .add("loginCloseButton", &MainMenuManager::loginCloseButton)
      .add("errorWarningIncorrectLoginName", &MainMenuManager::errorWarningIncorrectLoginName)
      .add("errorWarningIncorrectChangedName", &MainMenuManager::errorWarningIncorrectChangedName)
      .add("loginNameField", &MainMenuManager::loginNameField)
      .add("changedparent", &MainMenuManager::changedparent)
      .add("changedPlaceholder", &MainMenuManager::changedPlaceholder)
      .add("loginScreenMaxPosition", &MainMenuManager::loginScreenMaxPosition)
      .add("StartButton", &MainMenuManager::StartButton)
      .add("SplashVideo", &MainMenuManager::SplashVideo)
      .add("pas", &MainMenuManager::pas)
      .add("audioManager", &MainMenuManager::audioManager)
      .add("startScreenImageWide", &MainMenuManager::startScreenImageWide)
      .add("startScreenImage169", &MainMenuManager::startScreenImage169)
      .add("shareText1", &MainMenuManager::shareText1)
      .add("shareText2", &MainMenuManager::shareText2)
      .add("playstoreLink", &MainMenuManager::playstoreLink)
      .add("imprintUrl", &MainMenuManager::imprintUrl)
      .add("privacyUrl", &MainMenuManager::privacyUrl)
      .add("quitPanel", &MainMenuManager::quitPanel);
}

void MainMenuManager::registerMethods(UiMethods& m) {
  using M = MainMenuManager;
  m.add("showMainMenuWithInputCheck", &M::showMainMenuWithInputCheck)
      .add("changeName", &M::changeName)
      .add("closeOfflineScreen", &M::closeOfflineScreen)
      .add("showLoginScreen", &M::showLoginScreen)
      .add("askToQuit", &M::askToQuit)
      .add("closeQuitPanel", &M::closeQuitPanel)
      .add("quitGame", &M::quitGame)
      .add("showOnly", &M::showOnly)
      .add("showMainMenu", &M::showMainMenu)
      .add("showSettingsMenu", &M::showSettingsMenu)
      .add("showHelpMenu", &M::showHelpMenu)
      .add("showHighscoreMenu", &M::showHighscoreMenu)
      .add("showShareMenu", &M::showShareMenu)
      .add("loadMap", &M::loadMap)
      .add("buttonClick", &M::buttonClick)
      .add("track", &M::track)
      .add("showDisclaimer", &M::showDisclaimer)
      .add("showDatenschutz", &M::showDatenschutz)
      .add("sliderTapped", &M::sliderTapped)
      .add("updateMusicSettings", &M::updateMusicSettings)
      .add("updateSoundSettings", &M::updateSoundSettings)
      .add("updatePushNotificationSettings", &M::updatePushNotificationSettings)
      .add("shareViaFacebook", &M::shareViaFacebook)
      .add("shareViaDiscord", &M::shareViaDiscord)
      .add("shareViaWhatsApp", &M::shareViaWhatsApp)
      .add("shareViaMessage", &M::shareViaMessage)
      .add("shareViaMail", &M::shareViaMail)
      .add("hiddenReset", &M::hiddenReset)
      .add("resetStats", &M::resetStats)
      .add("restart", &M::restart)
      .add("add50Money", &M::add50Money)
      .add("unlockAllLevels", &M::unlockAllLevels)
      .add("resetHighscoreOfName", &M::resetHighscoreOfName)
      .add("debugTest", &M::debugTest)
      .add("deActivateLoginSaveButton", &M::deActivateLoginSaveButton)
      .add("moveLoginWindowUp", &M::moveLoginWindowUp);
}

void MainMenuManager::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
  // With a MenuLinks system present its three addresses replace the values set on the component;
  // without one the component's own values stay.
  if (auto* links = engine().system<MenuLinks>()) {
    imprintUrl = links->imprintUrl;
    privacyUrl = links->privacyUrl;
    playstoreLink = links->storeUrl;
  }
}

// ---------------------------------------------------------------- scene start

void MainMenuManager::start() {
  SettingsStore& store = engine().settings();
  // Resting heights of the two name panels.
  loginScreenMinHeight = heightOf(LoginMenu.get());
  // The lift of 100 units is a default. For the name panel keyboardLift replaces this height with
  // that of loginScreenMaxPosition, if the scene has that marker.
  loginScreenMaxHeight = loginScreenMinHeight + 100;
  settingsScreenMinHeight = heightOf(SettingsMenu.get());
  settingsScreenMaxHeight = settingsScreenMinHeight + 100;

  normalColor = {185 / 255.0f, 208 / 255.0f, 173 / 255.0f, 1};
  highlightColor = {1, 148 / 255.0f, 44 / 255.0f, 1};

  if (errorWarningIncorrectLoginName) errorWarningIncorrectLoginName->setActive(false);
  // Locked until updateStartButton finds a stored nickname.
  if (StartButton) StartButton->interactable = false;
  if (!wr) wr = Ref<WebRequest>(gameObject().getComponent<WebRequest>());
  if (!wr) engine().log().warn("MainMenuManager: no WebRequest on the menu object; names cannot be registered");
  // Must come before the first update, where firstStartDecision reads this mark to choose between
  // the main menu and the name panel.
  if (DEBUGOnOff) store.setString(keys::HasAlreadyPlayed, hasAlreadyPlayedDEBUG ? keys::TextTrue : keys::TextFalse);

  if (SplashVideo) vp = Ref<VideoPlayer>(SplashVideo->getComponent<VideoPlayer>());
  audio();

  layoutForScreen();

  // Stays hidden until firstStartDecision switches it on, after the video or in the first update
  // when no video is shown.
  if (MainMenu) MainMenu->setActive(false);
  if (LoginMenu) LoginMenu->setActive(false);
  // MainMenu and SplashVideo are left out of this list on purpose of showOnly: passing either of
  // them closes all five panels and leaves the main menu's own state as it is. The main menu
  // therefore stays on behind an open panel.
  Menus = {LoginMenu, SettingsMenu, HelpMenu, HighscoreMenu, ShareMenu};

  // loadingSceneManager writes the false text at the start of the game and update writes the true
  // text when the splash is over, so a return from the map to the menu skips the video.
  showVideo = names::toLower(store.getString(keys::HasRecentlyPlayed)) == "false";
  // The splash jingle follows the music switch, as the race's videos do.
  if (vp) {
    const bool music = store.getInt(keys::Music) == 1;
    vp->enableAudioTrack(0, music);
    vp->setDirectAudioVolume(0, music ? 1.0f : 0.0f);
  }
  if (showVideo) {
    showOnly(SplashVideo.get());
  } else if (vp) {
    vp->targetCameraAlpha = 0;
    vp->stop();  // not shown: neither played on unseen nor heard
  }

  loadBlacklist();
  // Without the list the sliders stay unfilled. The switch methods check the slider count first
  // and return, so update and the panels still run.
  if (!blacklistLoaded_) return;  // the rest of the start needs the blocklist

  sliders.clear();
  if (SettingsMenu) {
    // The position in this list gives a slider its meaning: 0 is music, 1 is sounds, 2 is the push
    // notification switch. Reordering the sliders inside the settings panel changes what they
    // control.
    for (Slider* s : SettingsMenu->getComponentsInChildren<Slider>(true)) sliders.emplace_back(s);
  }
  if (sliders.size() >= 2) {
    const float music = static_cast<float>(store.getInt(keys::Music));
    const float sounds = static_cast<float>(store.getInt(keys::Sounds));
    sliders[0]->setValueWithoutNotify(music);
    sliders[0]->setValue(music);
    sliders[1]->setValueWithoutNotify(sounds);
    sliders[1]->setValue(sounds);
  }
  updateMusicSettings();
}

void MainMenuManager::layoutForScreen() {
  Vec2 screen = screenSizeOf(engine());
  // The device's own size replaces the engine's screen size when a Device system exists.
  if (auto* device = engine().system<Device>()) screen = {float(device->screenWidth()), float(device->screenHeight())};
  // A height of 0 would divide by zero, so it is treated as a 16:9 screen.
  const float r = screen.y > 0 ? screen.x / screen.y : 16.0f / 9.0f;
  Camera* cam = Camera::main(engine());
  Image* background = MainMenu ? MainMenu->getComponent<Image>() : nullptr;
  // Each named format accepts a ratio within 0.1 of its own. 1920x1080 gives 1.78 and lands here,
  // 1024x768 gives 1.33 and takes the second branch, 2400x1080 gives 2.22 and takes the last. The
  // last branch also gets ratios between the two formats: 1280x800 gives 1.6, which is 0.18 away
  // from 16:9 and 0.27 from 4:3.
  if (std::fabs(r - 16.0f / 9.0f) < 0.1f) {
    if (background && !startScreenImage169.empty()) background->sprite = startScreenImage169;
    engine().log().info("169");
    if (cam) cam->orthographicSize = 280;
    // The other two branches do not touch the scale, so there the menu keeps the one set in the
    // scene.
    if (MainMenu) MainMenu->transform().setLocalScale({0.582f, 0.582f, 0.582f});
  } else if (std::fabs(r - 4.0f / 3.0f) < 0.1f) {
    engine().log().info("IPAD " + std::to_string(r));
    if (cam) cam->orthographicSize = 370;
  } else {
    engine().log().info("wide!");
    if (cam) cam->orthographicSize = 280;
    if (background && !startScreenImageWide.empty()) background->sprite = startScreenImageWide;
  }
}

void MainMenuManager::loadBlacklist() {
  std::optional<std::string> text = engine().resources().loadText("blacklist");
  if (!text) {
    engine().log().error("MainMenuManager: the \"blacklist\" resource is missing; the menu start stops here");
    blacklistLoaded_ = false;
    return;
  }
  textFile = *std::move(text);
  std::vector<std::string> entries = names::parseBlacklist(textFile);
  // Appends, so entries already in the list stay.
  newBlacklist.insert(newBlacklist.end(), entries.begin(), entries.end());
  blacklistLoaded_ = true;
}

// ---------------------------------------------------------------- every frame

void MainMenuManager::update() {
  const float dt = engine().time().deltaTime();
  hiddenResetTimer -= dt;
  // hiddenReset sets the timer to 3 on each tap, so the count is lost when the taps pause for
  // longer than three seconds.
  if (hiddenResetTimer < 0) hiddenResetClicks = 0;

  // The fade takes half a second from full alpha: 2 * dt per frame uses up 1.0 in 0.5 s, and the
  // clamp keeps the last step from going below 0. It begins once the splash is over or was not
  // wanted.
  if (vp && (!showVideo || splashToLoginToggled) && vp->targetCameraAlpha > 0) {
    vp->targetCameraAlpha = std::max(0.0f, vp->targetCameraAlpha - 2 * dt);
  }
  // Called on its own line and not inside the condition below, where a missing video player would
  // short-circuit it and the tap timer would stand still.
  const bool doubleTap = doubleTapped(dt);
  const Input& in = engine().input();
  const bool skipKey = in.getKeyDown(Key::Space) || in.getKeyDown(Key::Return) || in.getKeyDown(Key::Escape);
  // Skipping does not end the splash here. It moves the clip to its end, and the splashOver test
  // recognises the end once the player has stopped.
  if (vp && vp->isActiveAndEnabled() && (doubleTap || skipKey)) vp->setFrame(vp->frameCount());

  updateStartButton();

  if (!splashToLoginToggled) {
    // A clip that cannot be shown counts as played, or the menu would never open.
    const bool clipMissing = vp && !vp->clipData();
    // A clip that has not begun yet is also not playing, so the frame number must be past 20
    // before a stopped player counts as finished.
    const bool splashOver =
        active(SplashVideo) && (!vp || clipMissing || (!vp->isPlaying() && vp->frame() > 20));
    // Runs once per menu scene, since splashToLoginToggled is set below and guards the block. With
    // showVideo false from the start it happens in the first update.
    if (splashOver || !showVideo) {
      firstStartDecision();
      splashToLoginToggled = true;
      showVideo = false;
      engine().settings().setString(keys::HasRecentlyPlayed, keys::TextTrue);
    }
  }

  keyboardLift(dt);
  desktopKeys();
}

bool MainMenuManager::doubleTapped(float dt) {
  const Input& in = engine().input();
  // A tap counts in the frame it begins, and only while it is the single finger on the screen; two
  // fingers put down together add nothing.
  if (in.touchCount() == 1 && in.getTouch(0).phase == TouchPhase::Began) ++tapCount;
  // The timer starts with the first tap. Taps at 0 s and 0.3 s make a double tap; with taps at 0 s
  // and 0.7 s the first is forgotten after half a second and the second starts a new pair.
  if (tapCount > 0) doubleTapTimer += dt;
  // Tested before the timeout, so a second tap in the very frame that crosses half a second still
  // counts.
  if (tapCount > 1) {
    tapCount = 0;
    doubleTapTimer = 0;
    return true;
  }
  if (doubleTapTimer > 0.5f) {
    tapCount = 0;
    doubleTapTimer = 0;
  }
  return false;
}

void MainMenuManager::updateStartButton() {
  // This method unlocks and never locks again. The stored name is read each frame until the button
  // is unlocked, which lets a fresh registration take effect without a call from the name
  // routines.
  if (StartButton && !StartButton->interactable && hasNickname()) StartButton->interactable = true;
}

void MainMenuManager::keyboardLift(float dt) {
  const Device* device = engine().system<Device>();
  // Without a Device system there is no on-screen keyboard, and the panels rest at their lower
  // height.
  const bool keyboard = device && device->onScreenKeyboardVisible();
  if (keyboard) {
    // Read again in each frame with the keyboard open, so a marker that moves is followed.
    if (loginScreenMaxPosition) loginScreenMaxHeight = heightOf(loginScreenMaxPosition.get());
    if (active(LoginMenu) && heightOf(LoginMenu.get()) < loginScreenMaxHeight) glide(LoginMenu.get(), +1, dt);
    if (active(SettingsMenu) && heightOf(SettingsMenu.get()) < settingsScreenMaxHeight) glide(SettingsMenu.get(), +1, dt);
  } else {
    // The way down does not ask whether the panel is active. A panel closed while lifted thus
    // sinks back unseen and opens at its resting height later.
    if (LoginMenu && heightOf(LoginMenu.get()) > loginScreenMinHeight) glide(LoginMenu.get(), -1, dt);
    if (SettingsMenu && heightOf(SettingsMenu.get()) > settingsScreenMinHeight) glide(SettingsMenu.get(), -1, dt);
  }
}

// ---------------------------------------------------------------- identity

std::string MainMenuManager::storedNickname() { return engine().settings().getString(keys::PlayerNameWithHashtag); }

bool MainMenuManager::online() {
  Device* device = engine().system<Device>();
  // Without a Device system nothing can report the connection, so the game counts as online and
  // the request itself has to fail.
  return !device || device->internetReachable();
}

// An empty or one-character entry counts as no name. The length is taken with utf8Length, so an
// umlaut is one character and not two bytes.
bool MainMenuManager::hasNickname() { return utf8Length(storedNickname()) >= 2; }

void MainMenuManager::firstStartDecision() {
  SettingsStore& store = engine().settings();
  // Both conditions are needed: the played mark alone may stand beside a missing name, and a name
  // alone does not prove a finished registration.
  if (store.getString(keys::HasAlreadyPlayed) == keys::TextTrue && hasNickname()) {
    if (MainMenu) MainMenu->setActive(true);
    if (changedparent) changedparent->text.clear();
    showMainMenu();
  } else {
    // Marked as played but without a name (a registration that went wrong in
    // an older version): ask for the name again and keep the progress.
    if (store.getString(keys::HasAlreadyPlayed) != keys::TextTrue) {
      store.setInt(keys::HighestLevelCompleted, -1);
      store.setInt(keys::HighestLevelCompletedAnimation, -1);
    }
    // The name panel lies in front of the main menu, which is switched on here too. Nothing later
    // would do it, because showMainMenu closes panels but does not activate MainMenu.
    showOnly(LoginMenu.get());
    if (MainMenu) MainMenu->setActive(true);
  }
}

void MainMenuManager::setWarnings(const std::string& message) {
  // Both labels get the text because the same checks and answers serve the name panel and the
  // change of name; the one on a hidden panel stays unseen.
  for (const Ref<GameObject>* w : {&errorWarningIncorrectLoginName, &errorWarningIncorrectChangedName}) {
    setTextOf(*w, message);
    if (*w) (*w)->setActive(true);
  }
}

void MainMenuManager::showMainMenuWithInputCheck() {
  // The panel's request is on its way: a second confirm would register a
  // second player (or, during a change, a new one beside the renamed one).
  if (nameRequestInFlight_) return;
  // The field carrying the tag wins, and loginNameField is the fallback. With neither, the name is
  // empty and is refused below as too short.
  InputField* field = nullptr;
  if (GameObject* tagged = engine().findWithTag("LoginInputField")) field = tagged->getComponent<InputField>();
  if (!field) field = loginNameField.get();
  newUserName = field ? field->text : std::string();

  const std::size_t length = utf8Length(newUserName);
  // A typed name needs at least three characters: "Al" is refused, "Ali" goes on to the next
  // checks. This is stricter than hasNickname, which accepts a stored name from two.
  if (length <= 2) {
    setWarnings(kTooShort);
    return;
  }
  // Clears the message of an earlier attempt; a check that fails further down switches the labels
  // on again with its own text.
  if (errorWarningIncorrectLoginName) errorWarningIncorrectLoginName->setActive(false);
  if (errorWarningIncorrectChangedName) errorWarningIncorrectChangedName->setActive(false);
  // The field stops typing at its limit (pasted or scripted text does not);
  // the server counts the sent form, where an umlaut takes two characters.
  if (length > names::kMaxTypedCharacters || utf8Length(names::sentForm(newUserName)) > names::kMaxSentCharacters) {
    setWarnings(kTooLong);
    return;
  }
  if (checkIfBlacklistedOrInvalid(newUserName)) {
    setWarnings(kRefused);
    return;
  }
  // Without a stored name there is nothing to rename: the confirm registers.
  if (isChangingName && hasNickname()) {
    if (!online()) {
      // isChangingName is left set here, so a confirm after the connection is back is still a
      // change and not a registration.
      if (offlineScreen) offlineScreen->setActive(true);
      return;
    }
    if (offlineScreen) offlineScreen->setActive(false);
    startRoutine(changeUserName());
    return;  // the flag stays until the change is answered, so a retry is a change again
  }
  // Reached with the flag still set when there is no stored name. It is cleared so that the
  // routine's failure and retry are treated as a first registration.
  isChangingName = false;
  startRoutine(createUserAndUpdateHighscore(newUserName));
}

bool MainMenuManager::checkIfBlacklistedOrInvalid(const std::string& input) {
  // Returns true for a name that must not be used. The checks run from the cheapest to the
  // blocklist, and the first hit decides.
  const std::string copy = names::normalised(input);
  if (utf8Length(copy) < 2) {
    if (errorWarningIncorrectLoginName) errorWarningIncorrectLoginName->setActive(true);
    return true;
  }
  // The server's rule, on the form it receives: characters it refuses, emoji
  // (drawn as empty boxes) and the challenge bots' name in any spacing.
  const std::string sent = names::sentForm(input);
  const names::Verdict verdict = names::judgeSentName(sent);
  // TooLong passes here because the caller has already compared the sent form with the limit and
  // has its own message for that case.
  if (verdict != names::Verdict::Fine && verdict != names::Verdict::TooLong) return true;
  // The blocklist holds for the typed name and for the sent one, where the
  // spaces are gone ("Ad min" arrives as "Admin").
  const std::string sentCopy = names::normalised(sent);
  for (const std::string& entry : newBlacklist) {
    const std::string lower = names::toLower(entry);
    // An entry must equal the whole name. A longer name that merely contains an entry is not
    // refused by this comparison.
    if (copy == lower || sentCopy == lower) return true;
  }
  return false;
}

// The reply counts as the full nickname of the requested name when it is no
// refusal, has a "#" and the part before it is the name, as typed or as the
// request spelled it (umlauts written out, spaces dropped).
bool MainMenuManager::storeConfirmedNickname(const WebRequest& web, const std::string& requested) {
  const std::string& reply = web.lastUser;
  // The status is tested first, so the text of an error answer is not taken for a name even if it
  // contains a "#".
  if (web.nameReplyStatus >= 400 || names::trim(reply).empty()) return false;
  const std::size_t hash = reply.find('#');
  if (hash == std::string::npos) return false;
  // For a requested "Jörg" and the reply "Joerg#1234" this part is "Joerg". It differs from the
  // typed name but equals the sent form, so the full "Joerg#1234" is stored.
  const std::string typed = reply.substr(0, hash);
  if (typed != requested && typed != names::sentForm(requested)) {
    engine().log().warn("MainMenuManager: the server answered with a nickname for another name; it is not stored");
    return false;
  }
  engine().settings().setString(keys::PlayerNameWithHashtag, reply);
  return true;
}

// A name request that stored nothing: the player stays where the name was
// typed, told why, and may confirm again.
void MainMenuManager::nameNotTaken(const WebRequest& web) {
  // Status 400 is read as a refusal of the name itself. No answer, any other status or a reply
  // without a usable nickname gives the general message that registration did not work.
  const bool refusedName = !web.nameRequestFailed && web.nameReplyStatus == 400;
  engine().log().warn(std::string("MainMenuManager: the name was not taken (") +
                      (web.nameRequestFailed ? "no answer" : "status " + std::to_string(web.nameReplyStatus)) + ")");
  setWarnings(refusedName ? kRefused : kNotRegistered);
}

// Both name routines run at once to their first wait when started, so the
// in-flight mark is set before a second confirm can arrive.
Routine MainMenuManager::createUserAndUpdateHighscore(std::string name) {
  // Every way out of this routine has to clear the mark again. If one left it set,
  // showMainMenuWithInputCheck would ignore all further confirms in this scene.
  nameRequestInFlight_ = true;
  if (!online()) {
    if (offlineScreen) offlineScreen->setActive(true);
    nameRequestInFlight_ = false;
    co_return;
  }
  if (!wr) {
    setWarnings(kNotRegistered);
    nameRequestInFlight_ = false;
    co_return;
  }
  // The routine keeps its own reference across the wait and tests it afterwards, since the
  // component may be gone by then.
  Ref<WebRequest> web = wr;
  const std::string nameWithoutEmptyWS = names::withoutZeroWidthSpaces(name);
  startRoutine(web->PostCreateUser(nameWithoutEmptyWS));
  // A vanished component ends the wait as well; otherwise the routine would wait for flags that no
  // one can set any more.
  auto answered = [web] { return !web || web->userCreated || web->nameRequestFailed; };
  co_await waitUntil(answered);
  // Cleared before the test for a vanished component, so that exit leaves the menu ready for
  // another confirm too.
  nameRequestInFlight_ = false;
  if (!web) co_return;
  // A created user is not enough: the reply must also carry a nickname that fits the request.
  // Until it is stored, the player stays on the name panel.
  if (!web->userCreated || !storeConfirmedNickname(*web, nameWithoutEmptyWS)) {
    nameNotTaken(*web);
    co_return;
  }
  // Written after the nickname is in the store, so this path does not leave a played mark without
  // a name.
  engine().settings().setString(keys::HasAlreadyPlayed, keys::TextTrue);
  if (errorWarningIncorrectLoginName) errorWarningIncorrectLoginName->setActive(false);
  showMainMenu();
}

void MainMenuManager::changeName() {
  // Must be set before showOnly, which shows the name panel's close button according to this flag.
  isChangingName = true;
  if (loginNameField) {
    if (loginNameField->placeholder) {
      // The current name appears as the placeholder while the text is emptied, so the player sees
      // the old name without having to delete it.
      if (auto* t = dynamic_cast<Text*>(loginNameField->placeholder.get())) t->text = storedNickname();
    }
    loginNameField->text.clear();
  }
  showOnly(LoginMenu.get());
}

Routine MainMenuManager::changeUserName() {
  // As in the registration, each exit has to clear this mark. The connection was already checked
  // by the caller.
  nameRequestInFlight_ = true;
  if (!wr) {
    setWarnings(kNotRegistered);
    nameRequestInFlight_ = false;
    co_return;
  }
  Ref<WebRequest> web = wr;
  const std::string nameWithoutEmptyWS = names::withoutZeroWidthSpaces(loginNameField ? loginNameField->text : newUserName);
  // The old name goes out in its full stored form with the "#" part, which tells the server which
  // player to rename.
  const std::string oldName = names::withoutZeroWidthSpaces(storedNickname());
  startRoutine(web->PostChangeUsername(oldName, nameWithoutEmptyWS));
  auto answered = [web] { return !web || web->userUpdated || web->nameRequestFailed; };
  co_await waitUntil(answered);
  nameRequestInFlight_ = false;
  if (!web) co_return;
  // Must be worked out before the next line resets the flag it reads.
  const bool stored = web->userUpdated && storeConfirmedNickname(*web, nameWithoutEmptyWS);
  // Left set, the flag would end the wait of the next change at once, before its answer had
  // arrived.
  web->userUpdated = false;
  if (!stored) {
    nameNotTaken(*web);  // the old name stays, and so does the change mode
    co_return;
  }
  // From here on a confirm is no longer a rename. On the failing path above the flag stays set.
  isChangingName = false;
  engine().settings().setString(keys::HasAlreadyPlayed, keys::TextTrue);
  if (changedPlaceholder) changedPlaceholder->text = storedNickname();
  if (errorWarningIncorrectLoginName) errorWarningIncorrectLoginName->setActive(false);
  // The player ends on the settings panel. The first call empties changedparent, the second opens
  // the panel and hides its name warning.
  showMainMenu();
  showSettingsMenu();
}

void MainMenuManager::closeOfflineScreen() {
  if (offlineScreen) offlineScreen->setActive(false);
}

void MainMenuManager::showLoginScreen() {
  closeOfflineScreen();
  showOnly(LoginMenu.get());
}

// ---------------------------------------------------------------- panels

void MainMenuManager::showOnly(GameObject* showOnlyMe) {
  // The panel's role is read from its object name in any letter case, so renaming the object in
  // the scene without "login" or "settings" in it drops the extra step below.
  if (showOnlyMe) {
    const std::string name = names::toLower(showOnlyMe->name());
    // A first registration offers no way to close the panel; a change of name does.
    if (name.find("login") != std::string::npos && loginCloseButton) loginCloseButton->setActive(isChangingName);
    if (name.find("settings") != std::string::npos && sliders.size() >= 2) {
      // The sliders are set from the store on each opening, so they match the saved switches even
      // if those were changed elsewhere.
      sliders[0]->setValue(static_cast<float>(engine().settings().getInt(keys::Music)));
      sliders[1]->setValue(static_cast<float>(engine().settings().getInt(keys::Sounds)));
    }
  }
  for (const Ref<GameObject>& panel : Menus) {
    // A null argument, or an object outside the list, closes all the panels.
    if (panel) panel->setActive(panel.get() == showOnlyMe);
  }
  // The name panel opens ready for typing.
  if (showOnlyMe && showOnlyMe == LoginMenu.get() && loginNameField)
    if (auto* ui = engine().system<UiSystem>()) ui->beginEdit(*loginNameField);
}

void MainMenuManager::showMainMenu() {
  if (changedparent) changedparent->text.clear();
  if (changedPlaceholder) changedPlaceholder->text = storedNickname();
  showOnly(MainMenu.get());
}

void MainMenuManager::showSettingsMenu() {
  showOnly(SettingsMenu.get());
  if (changedPlaceholder) changedPlaceholder->text = storedNickname();
  if (errorWarningIncorrectChangedName) errorWarningIncorrectChangedName->setActive(false);
}

void MainMenuManager::showHelpMenu() {
  showOnly(HelpMenu.get());
  track("opened help");
}

void MainMenuManager::showHighscoreMenu() {
  if (!online()) {
    if (auto* device = engine().system<Device>()) device->showToast(kNoInternetBoard, 3.0f);
  }
  // Reset before the request, so the reply is shown around the player's own rank and not at a page
  // left from the last visit.
  if (pas) pas->resetHighScoreOffset();
  // The board opens at once below and fills when the reply arrives. Without a connection the
  // player gets the toast and the board still opens.
  if (wr) startRoutine(wr->GetHighscoreRange(storedNickname(), rankingToBoard(engine())));
  showOnly(HighscoreMenu.get());
  track("opened highscore");
}

void MainMenuManager::showShareMenu() {
  showOnly(ShareMenu.get());
  // The text is composed on opening the panel, and the share buttons send this stored copy. A call
  // to share without this step before it would send whatever shareText held.
  shareText = buildShareText();
  track("opened share");
}

void MainMenuManager::loadMap() { loadThroughOverlay(engine(), "MapScene"); }

AudioManager* MainMenuManager::audio() {
  if (!audioManager) audioManager = Ref<AudioManager>(AudioManager::find(engine()));
  return audioManager.get();
}

void MainMenuManager::buttonClick() {
  if (AudioManager* a = audio()) a->PlaySound("click");
}

void MainMenuManager::track(const std::string& identifier) {
  if (auto* device = engine().system<Device>()) device->trackEvent(identifier);
}

void MainMenuManager::showDisclaimer() {
  if (auto* device = engine().system<Device>()) device->openUrl(imprintUrl);
}

void MainMenuManager::showDatenschutz() {
  if (auto* device = engine().system<Device>()) device->openUrl(privacyUrl);
}

// ---------------------------------------------------------------- switches

void MainMenuManager::sliderTapped(int index) {
  // The index comes from the scene's buttons, and the list is empty when start ended early, so
  // both bounds are checked.
  if (index < 0 || index >= static_cast<int>(sliders.size()) || !sliders[index]) return;
  Slider& s = *sliders[index];
  // Toggles between the two ends: 0 becomes 1, and any other value becomes 0.
  const float value = s.value() == 0 ? 1.0f : 0.0f;
  s.setValue(value);
  s.setValueWithoutNotify(value);
  if (index == 1) updateSoundSettings();
  if (index == 0) updateMusicSettings();
}

void MainMenuManager::updateMusicSettings() {
  AudioManager* a = audio();
  if (!a || sliders.empty() || !sliders[0]) return;
  // Rounds the slider to a switch: 0.4 counts as off and 0.6 as on. A value that rounds to neither
  // 0 nor 1 changes nothing.
  const int on = static_cast<int>(std::lround(sliders[0]->value()));
  if (on == 1) a->turnOnAllMusic();
  if (on == 0) a->turnOffAllMusic();
}

void MainMenuManager::updateSoundSettings() {
  AudioManager* a = audio();
  if (!a || sliders.size() < 2 || !sliders[1]) return;
  // The same rounding as for the music, with the second slider.
  const int on = static_cast<int>(std::lround(sliders[1]->value()));
  if (on == 1) a->turnOnAllSounds();
  if (on == 0) a->turnOffAllSounds();
}

void MainMenuManager::updatePushNotificationSettings() {
  // The switch only keeps its own position.
  if (sliders.size() >= 3 && sliders[2]) (void)sliders[2]->value();
}

// ---------------------------------------------------------------- board

void MainMenuManager::updateHighscoreUI(const std::vector<Ref<Text>>& ranks, const HighscoreRangeHelper& highScores,
                                        int offset) {
  // A player who is not in the ranking gets -1, which with no offset leads to the top five.
  const int a = PlayerAndSettings::playerRank(highScores).value_or(-1);
  engine().log().info("HiLogCat: " + std::to_string(a));
  const int c = a + offset;
  const int n = static_cast<int>(highScores.ranks.size());
  int first, last;
  // Ranks count from 1 and rows from 0. For c = 7 with 50 rows the window is rows 4 to 8, shown as
  // ranks 5 to 9 with rank 7 in the middle. For c = 49 the last branch gives rows 45 to 49, ranks
  // 46 to 50. The first two ranks and those beyond 50 show the top five.
  if (c == -1 || c == 1 || c == 2 || c > 50) {
    first = 0;
    last = 4;
  } else if (c < n - 2) {
    first = c - 3;
    last = c + 1;
  } else {
    // The clamps serve short lists: with 3 rows the window is 0 to 2. With no rows it is 0 to 0,
    // and the loop's own limit on n keeps it from reading anything.
    first = std::max(0, n - 5);
    last = std::max(0, n - 1);
  }
  // A centre below 3 that the rules above do not catch (0 or a negative one)
  // would start the window before the first row.
  first = std::max(first, 0);
  // k counts filled rows while i is the place in the ranking. The labels lie in pairs, name then
  // value, so the third filled row (k = 2) uses labels 4 and 5.
  int k = 0;
  for (int i = first; i <= last && i < n; ++i, ++k) {
    const Highscore& row = highScores.ranks[static_cast<size_t>(i)];
    const std::size_t hash = row.nickname.find('#');
    if (hash == std::string::npos) break;  // cannot be shortened: the filling stops here
    const size_t nameLabel = static_cast<size_t>(2 * k), valueLabel = nameLabel + 1;
    if (valueLabel >= ranks.size()) break;
    Text* name = ranks[nameLabel].get();
    Text* value = ranks[valueLabel].get();
    if (!name || !value) break;
    name->text = std::to_string(i + 1) + ". " + nicknameForScreen(row.nickname);
    value->text = row.money;
    // With c at -1 the labels keep their colours; otherwise the player's own row is highlighted,
    // also when an offset has moved the window.
    if (c != -1) {
      const Color colour = row.nickname == highScores.me.nickname ? highlightColor : normalColor;
      name->color = colour;
      value->color = colour;
    }
  }
}

// ---------------------------------------------------------------- sharing

std::string MainMenuManager::buildShareText() {
  // Starts at 0, so a player without results shares a best score of 0.
  int best = 0;
  for (std::string_view level : kLevelNames) best = std::max(best, engine().settings().getInt(highscoreKey(level)));
  return shareText1 + std::to_string(best) + shareText2;
}

void MainMenuManager::share(const std::string& targetApp) {
  if (auto* device = engine().system<Device>()) {
    device->share({"Valdoreck WompelCar!", "Valdoreck WompelCar!", shareText + playstoreLink, targetApp, false});
  }
}

void MainMenuManager::shareViaFacebook() { share("com.facebook.orca"); }
void MainMenuManager::shareViaDiscord() { share("com.discord"); }
void MainMenuManager::shareViaWhatsApp() { share("com.whatsapp"); }
void MainMenuManager::shareViaMessage() { share({}); }

void MainMenuManager::shareViaMail() {
  if (auto* device = engine().system<Device>()) {
    device->share({"Valdoreck WompelCar", "Valdoreck WompelCar", shareText + playstoreLink, {}, true});
  }
}

// ---------------------------------------------------------------- hidden tools

void MainMenuManager::hiddenReset() {
  // Tested before the count goes up: eleven taps bring it to 11 and the twelfth resets. The timer
  // restarts with each tap, so the limit of three seconds is between taps and not for the whole
  // series.
  if (hiddenResetClicks >= 11) resetStats();
  ++hiddenResetClicks;
  hiddenResetTimer = 3;
}

void MainMenuManager::resetStats() {
  SettingsStore& store = engine().settings();
  // Has to come first, or it would wipe the values written below. The nickname and the money go
  // with it, so firstStartDecision asks for a name at the next menu start.
  store.deleteAll();
  store.setString(keys::HasAlreadyPlayed, keys::TextFalse);
  store.setString(keys::HasRecentlyPlayed, keys::TextFalse);
  store.setInt(keys::HighestLevelCompleted, -1);
  store.setInt(keys::HighestLevelCompletedAnimation, -1);
  restart();
}

void MainMenuManager::restart() { loadThroughOverlay(engine(), "startScene"); }

void MainMenuManager::add50Money() {
  SettingsStore& store = engine().settings();
  store.setInt(keys::Money, store.getInt(keys::Money) + 2500);
  loadThroughOverlay(engine(), engine().scenes().activeScene().buildIndex());
}

void MainMenuManager::unlockAllLevels() { engine().settings().setInt(keys::HighestLevelCompleted, 8); }

void MainMenuManager::resetHighscoreOfName(const std::string& fullNicknameWithHashtag) {
  if (!wr) return;
  startRoutine(wr->PostPostHighscore(fullNicknameWithHashtag, 1, "debug", "dummyGhost", false));
  startRoutine(wr->GetHighscoreRange(storedNickname(), rankingToBoard(engine())));
}

// ---------------------------------------------------------------- desktop keys

GameObject* MainMenuManager::frontPanel() const {
  // The panels are asked before the main menu because it stays active behind them. While the
  // splash is still running it does not count as the front, so Escape skips the video and does not
  // also ask to quit.
  for (const Ref<GameObject>& panel : Menus) {
    if (active(panel)) return panel.get();
  }
  if (active(MainMenu) && splashToLoginToggled) return MainMenu.get();
  return nullptr;
}

void MainMenuManager::desktopKeys() {
  // Tab, the arrows, Enter and space work the panel in front through its
  // FocusGroup (platform/present/KeyboardFocus.h); Escape and the board's
  // pages are the menu's own.
  const Input& in = engine().input();
  GameObject* front = frontPanel();
  if (!front) return;
  if (in.getKeyDown(Key::Escape)) {
    // Escape closes one layer at a time: the offline notice first, then the panel behind it on the
    // next press.
    if (active(offlineScreen)) {
      closeOfflineScreen();
    } else if (front == MainMenu.get()) {
      askToQuit();
    } else {
      // The first name cannot be skipped: without one the menu has nothing to offer.
      const bool firstName = front == LoginMenu.get() && !isChangingName && !hasNickname();
      if (!firstName) {
        // Leaving the name panel also ends the change mode, so a later confirm does not rename by
        // accident.
        isChangingName = false;
        showMainMenu();
      }
    }
    return;
  }
  if (front == HighscoreMenu.get() && pas) {
    const float wheel = in.scrollDelta();
    // One step at most per frame; if both directions arrive together, downward wins.
    if (in.getKeyDown(Key::Down) || wheel < 0) pas->loadOtherRanks(+1);
    else if (in.getKeyDown(Key::Up) || wheel > 0) pas->loadOtherRanks(-1);
  }
}

void MainMenuManager::askToQuit() {
  // Opens the question and nothing more; the game ends through quitGame.
  if (quitPanel) quitPanel->setActive(true);
}

void MainMenuManager::closeQuitPanel() {
  if (quitPanel) quitPanel->setActive(false);
}

void MainMenuManager::quitGame() {
  engine().log().info("MainMenuManager: the player left the game from the menu");
  engine().requestQuit();
}

}  // namespace wompel

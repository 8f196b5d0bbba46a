/*
 * Runs one race from the intro clip to the completion or game-over screen. start() prepares the
 * scene and launches startIntro(), which waits for the clip and a challenge's opponent before
 * resetScreens() opens the race. From then on update() drives camera, clips, crash countdown,
 * clock and score. A crash counts down to resetToLastCheckpoint(), which respawns the car or ends
 * in gameOver(). The finish goes through completeLevel() and startOutro() to
 * showCompletionScreen(), which settles score, highscore and money. Member flags such as
 * isGameOver and completionscreenShown keep one-time steps from running again.
 */
#include "race/IngameManager.h"
#include "race/CarLookInClips.h"
#include "race/RaceEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "audio/AudioManager.h"
#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "net/WebRequest.h"
#include "net/protocol/GhostJson.h"
#include "net/protocol/GhostText.h"
#include "platform/Engine.h"
#include "platform/present/Camera.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/Ui.h"
#include "platform/present/UiEvent.h"
#include "platform/present/UiSystem.h"
#include "platform/present/VideoPlayer.h"
#include "platform/present/device/Device.h"
#include "race/CameraFollow.h"
#include "race/IngameManagerDetail.h"
#include "track/ParallaxParent.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

using namespace race_detail;

// How much of the outro clip shows behind the completion panel (the panel's dim layer darkens it further).
constexpr float kCompletionBackdropAlpha = 0.2f;

// The names are strings of their own: renaming a member does not rename its field, and changing a
// string changes the name the field is registered under.
void IngameManager::fields(FieldList<IngameManager>& f) {
  using M = IngameManager;
  f.add("levelVersion", &M::levelVersion)
      .add("introVP", &M::introVP)
      .add("wr", &M::wr)
      .add("ghostStringToApi", &M::ghostStringToApi)
      .add("crashingDelay", &M::crashingDelay)
      .add("startPoint", &M::startPoint)
      .add("lastCheckpoint", &M::lastCheckpoint)
      .add("lifes", &M::lifes)
      .add("score", &M::score)
      .add("time", &M::time)
      .add("lifesTextObject", &M::lifesTextObject)
      .add("isCrashed", &M::isCrashed)
      .add("finalScore", &M::finalScore)
      .add("scoreTextObject", &M::scoreTextObject)
      .add("timeTextObject", &M::timeTextObject)
      .add("Intro", &M::Intro)
      .add("ingameOverlay", &M::ingameOverlay)
      .add("pauseMenu", &M::pauseMenu)
      .add("canvasButtons", &M::canvasButtons)
      .add("gameOverScreen", &M::gameOverScreen)
      .add("gameOverVP", &M::gameOverVP)
      .add("gameOverPopup", &M::gameOverPopup)
      .add("Outro", &M::Outro)
      .add("CompletionScreen", &M::CompletionScreen)
      .add("level", &M::level)
      .add("WompelCar", &M::WompelCar)
      .add("completionText", &M::completionText)
      .add("isGameOver", &M::isGameOver)
      .add("crashTimer", &M::crashTimer)
      .add("am", &M::am)
      .add("ghostFromAPI", &M::ghostFromAPI)
      .add("scoreWithTime", &M::scoreWithTime)
      .add("ghostPositionList", &M::ghostPositionList)
      .add("ghostRotationList", &M::ghostRotationList)
      .add("wompelGhost", &M::wompelGhost)
      .add("newGhostPositions", &M::newGhostPositions)
      .add("newGhostRotations", &M::newGhostRotations)
      .add("ghostIsCreated", &M::ghostIsCreated)
      .add("step", &M::step)
      .add("isMultiplayer", &M::isMultiplayer)
      .add("playerHasFinished", &M::playerHasFinished)
      .add("outroAlreadySwitched", &M::outroAlreadySwitched)
      .add("singleplayerOutro", &M::singleplayerOutro)
      .add("arrow", &M::arrow)
      .add("badInternetTimer", &M::badInternetTimer)
      .add("recentlyToasted", &M::recentlyToasted)
      .add("tapCount", &M::tapCount)
      .add("doubleTapTimer", &M::doubleTapTimer)
      .add("saltoCounter", &M::saltoCounter)
      .add("outroVP", &M::outroVP)
      .add("updateOutroAlpha", &M::updateOutroAlpha)
      .add("myName", &M::myName)
      .add("enemyName", &M::enemyName)
      .add("enemyNameShown", &M::enemyNameShown)
      .add("CompletionlistenersAdded", &M::CompletionlistenersAdded)
      .add("gameOverListenersAlreadyAdded", &M::gameOverListenersAlreadyAdded)
      .add("moneyRecentlyUpdated", &M::moneyRecentlyUpdated)
      .add("completionscreenShown", &M::completionscreenShown)
      .add("cameraEnabled", &M::cameraEnabled);
}

// Registers by name the methods that the UI may call. A method renamed in the class keeps its old
// name here until the string is changed too.
void IngameManager::registerMethods(UiMethods& methods) {
  using M = IngameManager;
  methods.add("resume", &M::resume)
      .add("restart", &M::restart)
      .add("loadMap", &M::loadMap)
      .add("showPauseMenu", &M::showPauseMenu)
      .add("buttonClick", &M::buttonClick)
      .add("resetToLastCheckpoint", &M::resetToLastCheckpoint)
      .add("playIngameMusic", &M::playIngameMusic);
}

// ---------------------------------------------------------------- helpers

std::string IngameManager::levelName() const { return raceLevelName(engine().scenes().activeScene().name()); }

// Null when there is no car object and also when it has no movement component, so callers test the
// result. It is looked up on each call and not kept.
WompelCarMovement* IngameManager::car() const { return WompelCar ? WompelCar->getComponent<WompelCarMovement>() : nullptr; }

AudioManager* IngameManager::audio() {
  // A manager placed in this scene may hand over to the one that survived from the first scene.
  if (!am || am->isDuplicate()) am = AudioManager::find(engine());
  // May be null when no manager is found; the callers check for that and go on without sound.
  return am.get();
}

void IngameManager::trackEvent(const std::string& name) {
  if (Device* d = engine().system<Device>()) d->trackEvent(name);
}

void IngameManager::sendToast(const std::string& message) {
  if (Device* d = engine().system<Device>()) d->showToast(message, 3.0f);
  // Set even when there is no device to show the message.
  recentlyToasted = true;
}

// ---------------------------------------------------------------- creation and race start

void IngameManager::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
  introVP = Intro ? Intro->getComponentInChildren<VideoPlayer>(true) : nullptr;
  if (VideoPlayer* vp = introVP.get()) {
    // The intro shows the level's name, not the scene's.
    if (std::none_of(vp->parameters.begin(), vp->parameters.end(), [](const VideoParam& p) { return p.name == "level"; }))
      vp->parameters.push_back({"level", levelName()});
    // The music setting serves as switch and volume in one: 1 turns the track on at volume 1.0,
    // and 0 turns it off at volume 0.
    const int32_t music = engine().settings().getInt(keys::Music);
    vp->enableAudioTrack(0, music == 1);
    vp->setDirectAudioVolume(0, static_cast<float>(music));
  }
}

void IngameManager::start() {
  Engine& e = engine();
  SettingsStore& store = e.settings();
  const int32_t music = store.getInt(keys::Music);
  // A race ends back on the map or in a restart: both load on the frame they
  // are asked for, so their files are read now, off the frame.
  e.scenes().readAhead("MapScene");
  e.scenes().readAhead(e.scenes().activeScene().name());

  updateOutroAlpha = false;
  if (AudioManager* a = audio()) a->StopAllMusic();

  if (GameObject* o = e.findWithTag("Overlay")) ingameOverlay = o;
  lifesTextObject = textOf(e.findWithTag("LifesTextObject"));
  scoreTextObject = textOf(e.findWithTag("ScoreTextObject"));
  timeTextObject = textOf(e.findWithTag("TimeTextObject"));
  if (Text* t = timeTextObject.get()) {
    Transform& tr = uiTransform(t->gameObject());
    // The shift is relative to the place set in the scene. With left alignment the text's left
    // edge stays put while the digits change.
    tr.setLocalPosition(tr.localPosition() + Vec3{5, 0, 0});
    t->alignment = TextAnchor::MiddleLeft;
  }

  if (ingameOverlay) {
    if (Button* pause = ingameOverlay->getComponentInChildren<Button>(true)) {
      // Kept so that update() lets Escape pause the race only while this button is on screen.
      pauseButton_ = &pause->gameObject();
      pause->onClick.addListener([this] { buttonClick(); });
      pause->onClick.addListener([this] { showPauseMenu(); });
    }
  }

  wr = gameObject().addComponent<WebRequest>();
  if (!gameObject().getComponent<RaceEffects>()) gameObject().addComponent<RaceEffects>();

  if (GameObject* tpl = wompelGhost.get()) {
    Vec3 at = WompelCar ? WompelCar->transform().position() : Vec3{};
    GameObject* copy = e.instantiate(*tpl, at, Quat{});
    if (copy) copy->setActive(false);
    // From here on the field means the copy made for this race and no longer the template. It
    // becomes null if no copy was made, so later uses test it.
    wompelGhost = copy;
  }
  ghostPositionList.clear();
  ghostRotationList.clear();
  newGhostPositions.clear();
  newGhostRotations.clear();

  if (GameObject* l = e.find("Level")) level = l;
  setActive(level, false);
  setActive(WompelCar, true);
  // The car stays off while the intro runs; startIntro() switches it on together with the level.
  setActive(WompelCar, false);
  if (wompelGhost && WompelCar) wompelGhost->transform().setPosition(WompelCar->transform().position());

  setActive(ingameOverlay, false);
  setActive(pauseMenu, false);
  setActive(canvasButtons, true);
  setActive(gameOverScreen, false);
  setActive(gameOverPopup, false);
  setActive(Intro, true);
  setActive(Outro, true);
  outroVP = Outro ? Outro->getComponentInChildren<VideoPlayer>(true) : nullptr;
  if (VideoPlayer* vp = outroVP.get()) vp->setDirectAudioVolume(0, static_cast<float>(music));
  if (VideoPlayer* vp = gameOverVP.get()) {
    vp->setDirectAudioVolume(0, static_cast<float>(music));
    vp->setParameter(kGameOverReasonParam, kNoLivesLeft);
  }
  // The clips show the player's car as it is fitted; a challenge's opponent
  // is a bare car until its ghost is read.
  for (const Ref<VideoPlayer>* r : {&introVP, &outroVP}) {
    if (VideoPlayer* vp = r->get()) {
      showCarInClip(*vp, kPlayerCarInClips, fittedEquipment(engine().settings()));
      showCarInClip(*vp, kOpponentCarInClips, {});
    }
  }

  // Switched on while its text is looked up by tag. Both branches below switch it off again, and
  // startOutro() shows it at the end.
  setActive(CompletionScreen, true);
  completionText = textOf(e.findWithTag("completionText"));

  const bool challenge = store.getInt(keys::IsMultiplayerActive) == 1;
  if (challenge) setupChallenge();
  if (GameObject* b = e.findWithTag("multiplayerRestartButton")) b->setActive(challenge);

  Device* device = e.system<Device>();
  const bool online = device && device->internetReachable();
  if (challenge && !online) {
    // A challenge needs the connection, so it gets a dialog in place of a race. A single-player
    // race goes on offline with just a toast.
    buildOfflineDialog();
  } else {
    if (!online) sendToast("Du hast kein Internet.\n Highscore wird nicht gespeichert");
    setActive(CompletionScreen, false);
    setActive(Intro, false);
    setActive(Outro, false);
    startRoutine(startIntro());
    // Until the car passes a checkpoint, a crash brings it back to the start point. Without a
    // start point the stored value of lastCheckpoint is used.
    if (startPoint) lastCheckpoint = startPoint->transform().position();
    if (WompelCar) WompelCar->transform().setPosition(lastCheckpoint);
    lifes = 3;
    if (isBreweryScene(e.scenes().activeScene().name())) {
      // The brewery scene gets its own jump force and, through teachesJump_, the jump hints that
      // update() sends while the race is open.
      if (WompelCarMovement* c = car()) c->jumpForce = 14;
      teachesJump_ = true;
    }
  }

  setCameraSizeForScreen();
  trackEvent("started " + levelName());
}

// Picks the view size from the screen's shape: 1920 x 1080 (1.78) gives 8.75, 1024 x 768 (1.33)
// gives 12, and other shapes such as 2400 x 1080 (2.22) get 8.75 as well. Without a device, a
// camera or a positive screen height the scene's own size stays.
void IngameManager::setCameraSizeForScreen() {
  Device* device = engine().system<Device>();
  Camera* cam = Camera::main(engine());
  if (!device || !cam || device->screenHeight() <= 0) return;
  const float r = static_cast<float>(device->screenWidth()) / static_cast<float>(device->screenHeight());
  if (std::fabs(r - 16.0f / 9.0f) < 0.1f) {
    cam->orthographicSize = 8.75f;
  } else if (std::fabs(r - 4.0f / 3.0f) < 0.1f) {
    engine().log().info("IPAD " + std::to_string(r));
    // The taller view keeps the wide screen's share of ground below the road:
    // from the scene's height it showed a third more ground than sky gained.
    Vec3 p = cam->transform().position();
    // Uses the old view size, so it must come before the size is set to 12. A camera at height 3.5
    // with size 8.75 moves to 3.5 * 12 / 8.75 = 4.8.
    cam->transform().setPosition({p.x, p.y * 12 / cam->orthographicSize, p.z});
    cam->orthographicSize = 12;
  } else {
    cam->orthographicSize = 8.75f;
    engine().log().info("wide!");
  }
}

// Builds the dialog from a copy of the pause menu, so it depends on that menu's layout: child 1
// holds the buttons, and child 2 of those is the message. The buttons are told apart by parts of
// their lower-cased names. Without a pause menu no dialog appears.
void IngameManager::buildOfflineDialog() {
  setActive(pauseMenu, false);
  setActive(gameOverScreen, false);
  setActive(Outro, false);
  setActive(CompletionScreen, false);
  setActive(canvasButtons, false);
  startRoutine(startIntro());

  GameObject* menu = pauseMenu.get();
  if (!menu) return;
  GameObject* dialog = engine().instantiate(*menu, menu->transform().position(), menu->transform().rotation(), menu->parent());
  if (!dialog) return;
  dialog->setName("offlineDialog");
  // Set by hand, since the instantiate call passes position, rotation and parent but no scale.
  dialog->transform().setLocalScale(menu->transform().localScale());
  dialog->setActive(true);
  offlineDialog_ = dialog;

  GameObject* buttons = dialog->child(1);
  if (!buttons) return;
  if (GameObject* msg = buttons->child(2)) {
    if (Text* t = msg->getComponent<Text>()) t->text = "\nVERBINDE DICH MIT DEM INTERNET, \nUM IM WETTRENNEN MODUS ZU FAHREN!";
    Transform& tr = uiTransform(*msg);
    tr.setLocalPosition(tr.localPosition() - Vec3{0, 10, 0});
  }
  for (int i = 0; i < buttons->childCount(); ++i) {
    GameObject* b = buttons->child(i);
    const std::string name = asciiLower(b->name());
    if (contains(name, "resume")) {
      if (Button* btn = buttonOf(b)) {
        // There is no race to resume here, so the button's old actions go first and it leads to
        // the map instead.
        btn->onClick.removeAllListeners();
        btn->onClick.addListener([this] { loadMap(); });
      }
    } else if (contains(name, "restart")) {
      // Only caption and place change; the button's listeners are left as they are.
      if (Text* caption = textOf(b->child(1))) caption->text = "ERNEUT LADEN";
      Transform& tr = uiTransform(*b);
      tr.setLocalPosition({0, -83, tr.localPosition().z});
    } else if (contains(name, "back")) {
      b->setActive(false);
    }
  }
}

// ---------------------------------------------------------------- intro and screens

Routine IngameManager::startIntro() {
  setActive(Intro, true);
  VideoPlayer* vp = introVP.get();
  if (vp) vp->play();
  // Read once before the wait: it picks the branch below, while isMultiplayer itself can turn
  // false during the wait when the race falls back to single player.
  const bool challenge = isMultiplayer;
  const bool revenge = engine().settings().getInt(keys::IsRevenge) == 1;
  auto atLastFrame = [this] {
    // A missing player counts as finished, so a scene without an intro does not wait for ever. A
    // clip of 100 frames is done at frame 99.
    VideoPlayer* v = introVP.get();
    return !v || v->frame() >= v->frameCount() - 1;
  };
  if (vp) engine().log().info(std::to_string(vp->frame()) + " // " + std::to_string(vp->frameCount()));
  if (challenge && revenge) {
    // An unreadable stored opponent shows no names; the fallback to a
    // single-player race ends the wait instead.
    co_await waitUntil([this, atLastFrame] { return atLastFrame() && (enemyNameShown || !isMultiplayer); });
  } else if (challenge) {
    // Both must hold: the clip has reached its last frame and the request has the opponent's ghost
    // ready. A slow answer therefore holds the intro on screen.
    co_await waitUntil([this, atLastFrame] { return atLastFrame() && wr && wr->ghostIsReady; });
  } else {
    co_await waitUntil(atLastFrame);
  }
  if (Text* t = enemyName.get()) t->gameObject().setActive(false);
  if (Text* t = myName.get()) t->gameObject().setActive(false);
  // Asks the field and not the copy taken before the wait, so a race that fell back to single
  // player gets no ghost label.
  if (isMultiplayer) showGhostLabel(true);
  setActive(WompelCar, true);
  setActive(level, true);
  resetScreens();
}

// Puts every screen into its racing state, whatever was showing before, and starts the race's
// clock and recording.
void IngameManager::resetScreens() {
  setActive(Intro, false);
  if (WompelCarMovement* c = car()) c->respawnAndLandingTimer = 2;
  playIngameMusic(1);
  setActive(ingameOverlay, true);
  setActive(pauseMenu, false);
  setActive(canvasButtons, true);
  setActive(gameOverScreen, false);
  setActive(gameOverPopup, false);
  setActive(Outro, false);
  setActive(CompletionScreen, false);
  if (Device* d = engine().system<Device>()) d->requestFullScreen(true);
  isGameOver = false;
  // updateTime() also runs while the intro plays, so the clock goes back to zero here and the race
  // is timed from its own start.
  time = 0;
  engine().time().setTimeScale(1);
  updateLifes();
  // Comes last, when the clock is at zero and the time scale is 1, so the recording begins with
  // the race's starting state.
  startRecordingInputs();
}

// ---------------------------------------------------------------- per frame

void IngameManager::update() {
  Engine& e = engine();
  const float dt = e.time().deltaTime();
  // Runs before the rest of the frame's work, so a pause or a skipped clip noted further down
  // comes after this frame's record.
  recordFrame();

  if (!cameraEnabled && WompelCar) {
    if (Camera* cam = Camera::main(e)) {
      // The follow camera waits until the car is less than 1.5 view sizes to the left of the
      // camera. With size 8.75 and the camera at x = 20 that is from x = 6.875 on. cameraEnabled
      // then ends the check.
      if (WompelCar->transform().position().x > cam->transform().position().x - 1.5f * cam->orthographicSize) {
        if (auto* follow = cam->gameObject().getComponent<CameraFollow>()) follow->setEnabled(true);
        cameraEnabled = true;
      }
    }
  }

  updateChallengeNames();

  if (updateOutroAlpha) {
    // Fades the outro in over about one second, from the 0 set by startOutro(). Nothing caps the
    // value here; tuckJumpButtonUnderClips() clamps it for its own use.
    if (VideoPlayer* vp = outroVP.get()) vp->targetCameraAlpha += dt;
  }

  skipVideo();
  tuckJumpButtonUnderClips();

  badInternetTimer += dt;
  updateSearchMessages();

  developmentKeys();

  // Desktop: Escape pauses the running race and resumes it from the pause menu.
  if (e.input().getKeyDown(Key::Escape)) {
    // Tells showPauseMenu() and resume() that the key called them and not a button, so they note
    // the right input. It must be cleared right after, or the next button press would be noted as
    // Escape.
    escapePressed_ = true;
    if (pauseMenu && pauseMenu->activeSelf()) {
      resume();
    } else if (pauseButton_ && pauseButton_->activeInHierarchy() && e.time().timeScale() > 0) {
      showPauseMenu();
    }
    escapePressed_ = false;
  }

  readChallengeGhost();

  if (teachesJump_ && WompelCar && !isGameOver && !playerHasFinished) {
    if (Camera* cam = Camera::main(e); cam && jumpHint_.due(e, *WompelCar, *cam))
      sendToast(jumpHintText(kKeyboardBuild));
  }

  // Stands before the test below, so a game over caused by this countdown is handled by
  // gameOverStep() in the same frame.
  crashCountdown();

  if (isGameOver) {
    gameOverStep();
  } else {
    updateTime();
    updateScore();
  }

  if (isMultiplayer && level && level->activeInHierarchy()) updateArrow();
}

// Looks at the clips in the order intro, outro, game over and returns the first that is enabled
// and active, or null when none is.
VideoPlayer* IngameManager::firstRunningVideo() const {
  for (const Ref<VideoPlayer>* r : {&introVP, &outroVP, &gameOverVP}) {
    if (VideoPlayer* vp = r->get(); vp && vp->isActiveAndEnabled()) return vp;
  }
  return nullptr;
}

void IngameManager::skipVideo() {
  if (!firstRunningVideo()) return;
  // The tap counter only runs while a video shows, so taps of the race itself never count.
  const bool skip = isDoubleTap() || engine().input().getKeyDown(Key::F6);
  if (!skip) return;
  if (VideoPlayer* vp = firstRunningVideo()) {
    // Jumps close to the end and not past it: a 100-frame clip goes to frame 97. The outro and
    // game-over waits accept that frame, while the intro still plays on to its last one.
    vp->setFrame(vp->frameCount() - 3);
    noteInput(RaceInputs::Event::SkipVideo);
  }
}

// Counts single-finger touches as they begin. The timer starts with the first tap: a second one
// 0.3 s later returns true, while one 0.6 s later finds the count cleared and starts a new pair.
bool IngameManager::isDoubleTap() {
  Input& in = engine().input();
  if (in.touchCount() == 1 && in.getTouch(0).phase == TouchPhase::Began) tapCount += 1;
  if (tapCount > 0) {
    doubleTapTimer += engine().time().deltaTime();
    // Tested before the timeout, so a second tap still counts on the very frame in which the timer
    // passes 0.5 s.
    if (tapCount > 1) {
      tapCount = 0;
      doubleTapTimer = 0;
      return true;
    }
    if (doubleTapTimer > 0.5f) {
      tapCount = 0;
      doubleTapTimer = 0;
    }
  }
  return false;
}

void IngameManager::developmentKeys() {
  Input& in = engine().input();
  // A run helped by them is no run to compare with others.
  for (Key k : {Key::F2, Key::F3, Key::F4, Key::F5, Key::F7, Key::F8, Key::F9}) {
    if (recordingInputs && in.getKeyDown(k)) raceInputs.devKeys = true;
  }
  if (in.getKeyDown(Key::F2)) restart();
  if (in.getKeyDown(Key::F3)) lifes += 10;
  if (in.getKeyDown(Key::F4)) {
    levelVersion = -1;
    GameObject* end = engine().find("LevelEnd");
    if (!end) end = engine().find("levelend");
    if (end && WompelCar) {
      // Moved like a respawn (the wheels are bodies of their own), a little
      // above the finish's foot so the wheels do not start inside the ground.
      WompelCar->setActive(false);
      // The car is off while it is moved and comes on at the new place.
      WompelCar->transform().setPosition(end->transform().position() + Vec3{0, kLiftAboveFoot, 0});
      WompelCar->setActive(true);
    }
    lifes = 3;
  }
  if (in.getKeyDown(Key::F5)) {
    score += 100;
    engine().log().info("neuer score: " + std::to_string(score));
  }
  if (in.getKeyDown(Key::F7)) storeEquipmentAndRestart(0, 0, 0);
  if (in.getKeyDown(Key::F8)) storeEquipmentAndRestart(1, 3, 3);
  if (in.getKeyDown(Key::F9)) storeEquipmentAndRestart(0, 1, 0);
}

// The order is wheels, exhaust, spoiler, while GhostEquipment has the spoiler before the exhaust.
// F9's (0, 1, 0) therefore means exhaust 1. The values replace the player's stored equipment, but
// the paint stays.
void IngameManager::storeEquipmentAndRestart(int32_t wheels, int32_t exhaust, int32_t spoiler) {
  SettingsStore& store = engine().settings();
  store.setInt(keys::CurrentWheels, wheels);
  store.setInt(keys::CurrentExhaust, exhaust);
  store.setInt(keys::CurrentSpoiler, spoiler);
  restart();
}

void IngameManager::crashCountdown() {
  // After game over the countdown must not run on: it would take lives below 0
  // and call game over again every frame.
  if (!isCrashed || isGameOver) return;
  crashTimer -= engine().time().deltaTime();
  if (crashTimer < 0) {
    // The life goes before resetToLastCheckpoint(), which tests what is left: from 2 lives the car
    // respawns with 1, from 1 life the count reaches 0 and the game is over.
    lifes -= 1;
    updateLifes();
    resetToLastCheckpoint();
    // The scenery's parallax background follows the respawn, where the level has one.
    engine().forEachObject([&](GameObject& o) {
      ParallaxParent* p = o.activeInHierarchy() ? o.getComponent<ParallaxParent>() : nullptr;
      if (p) p->resetParentsTo(lastCheckpoint.x);
      return p == nullptr;
    });
  }
}

// ---------------------------------------------------------------- lives, crash, score

void IngameManager::modifyLifes(int32_t amount) {
  lifes += amount;
  updateLifes();
}

void IngameManager::updateLifes() {
  if (Text* t = lifesTextObject.get()) t->text = std::to_string(lifes);
}

void IngameManager::crash() {
  isCrashed = true;
  // Starts the full delay anew, so another crash during the countdown puts the respawn off.
  crashTimer = crashingDelay;
  // The time passed is a tenth longer than the countdown: with a delay of 2 s it is 2.2 s, so the
  // respawn comes before it is up.
  if (WompelCarMovement* c = car()) c->releaseJoints(crashingDelay * 1.1f);
  if (auto* fx = gameObject().getComponent<RaceEffects>()) fx->shake();
}

// The parameter hides the member function car() inside this method; it is the object the points
// text is attached to.
void IngameManager::salto(GameObject& car) {
  saltoCounter += 1;
  addScore(10);
  if (RaceEffects* fx = RaceEffects::find(engine())) {
    const Vec3 at = car.transform().position();
    fx->points({at.x, at.y}, "+10 Salto!", &car);
  }
}

void IngameManager::landed(Vec2 ground) {
  if (RaceEffects* fx = RaceEffects::find(engine())) fx->dust(ground);
}

// Respawns the car at the last checkpoint, or ends the race when no life is left. It takes no life
// itself: crashCountdown() does that first. The UI can also call it by name.
void IngameManager::resetToLastCheckpoint() {
  if (lifes <= 0) {
    gameOver();
    return;
  }
  // Ends the countdown; without this crashCountdown() would go on and take another life.
  isCrashed = false;
  crashTimer = crashingDelay;
  GameObject* c = WompelCar.get();
  if (!c) return;
  // The wheels are bodies of their own, so the whole car is switched off, moved and switched on
  // again instead of moving the root of a running car.
  c->setActive(false);
  c->transform().setPosition(lastCheckpoint);
  c->transform().setRotation(Quat{});
  c->setActive(true);
  if (WompelCarMovement* m = car()) {
    // Follows once the car is active again: boost and forces left from the crash must not carry
    // over into the new try.
    m->unBoost();
    m->respawnAndLandingTimer = crashingDelay;
    m->resetForces();
  }
  if (AudioManager* a = audio()) a->StopSound("fallen");
}

void IngameManager::updateTime() {
  time += engine().time().deltaTime();
  if (Text* t = timeTextObject.get()) t->text = FormatTime(time);
}

void IngameManager::updateScore() {
  // Keeps a negative score as it is, while the display shows 0. startOutro() takes this value as
  // the final points.
  scoreWithTime = score;
  if (Text* t = scoreTextObject.get()) t->text = score < 0 ? "0" : std::to_string(scoreWithTime);
}

// Writes minutes, seconds and milliseconds: 83.5 s becomes "01:23:500". Minutes run on past 59, so
// an hour reads "60:00:000". Negative or non-finite times show as zero.
std::string IngameManager::FormatTime(float t) {
  if (!std::isfinite(t) || t < 0) t = 0;
  const long long s = static_cast<long long>(t);
  const long long minutes = s / 60;
  const long long seconds = s % 60;
  // Worked out in double, then held between 0 and 999 so that rounding cannot add a fourth digit.
  long long ms = static_cast<long long>((static_cast<double>(t) - minutes * 60.0 - seconds) * 1000.0);
  if (ms < 0) ms = 0;
  if (ms > 999) ms = 999;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%03lld", minutes, seconds, ms);
  return buf;
}

// Each full second past the first minute costs two points before the lives multiply the rest. With
// 3 lives, 200 points and 75.8 s the overtime is 15 s, so the result is 3 * (200 - 30) = 510. No
// lives give 0, and a long race can go negative: 2 lives, 20 points and 90 s give -80.
int32_t IngameManager::calculateScore(int32_t lifes, int32_t points, float time) {
  const double whole = std::isfinite(time) ? std::trunc(static_cast<double>(time)) : 0.0;
  const double over = std::max(0.0, whole - 60.0);
  const double v = static_cast<double>(lifes) * (static_cast<double>(points) - 2.0 * over);
  // Saturate rather than wrap: an absurd run must not turn into a huge positive score.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Relies on finalScore, which startOutro() fills, so it has no meaning before the finish.
int32_t IngameManager::calculateScore() const { return calculateScore(lifes, finalScore, time); }

// Spells out the sum behind calculateScore(). For 3 lives, 200 points and 75.8 s it reads "(200
// Punkte − 2 × 15 s über 1 Minute) × 3 Leben = 510". The challenge argument is positive for a win,
// negative for a loss and 0 for a single race.
std::string IngameManager::scoreExplanation(int32_t lifes, int32_t points, float time, int32_t raw, int32_t final,
                                            int challenge) {
  // Must cut the time the same way as calculateScore(), or the line would not add up to the score
  // shown.
  const double whole = std::isfinite(time) ? std::trunc(static_cast<double>(time)) : 0.0;
  const auto over = static_cast<long long>(std::max(0.0, whole - 60.0));
  std::string line = std::to_string(points) + " Punkte";
  if (over > 0) line = "(" + line + " \u2212 2 \u00d7 " + std::to_string(over) + " s \u00fcber 1 Minute)";
  line += " \u00d7 " + std::to_string(lifes) + " Leben" + " = " + std::to_string(raw);
  if (challenge != 0) {
    // The 1500 is only text here; the sum after it is the final score the caller passes in.
    line += challenge > 0 ? " + 1500 Sieg" : " \u2212 1500";
    line += " = " + std::to_string(final);
  }
  return line;
}

// The namespace is needed: the member has the same name and would hide the free function.
void IngameManager::updateHighestLevelCompleted() { wompel::updateHighestLevelCompleted(engine().settings(), levelName()); }

// True as soon as one level's stored highscore lies below s. With 500, 900 and 300 stored, 400
// gives true and 300 gives false.
bool IngameManager::isScoreCurrentHighscoreForAllLevels(int32_t s) const {
  for (const std::string& key : allHighscoreKeys()) {
    if (engine().settings().getInt(key) < s) return true;
  }
  return false;
}

void IngameManager::updateLevelHighscoreIfNecessary(int32_t s, int32_t currentHighscore) {
  // An equal score is no new highscore: nothing is posted or stored.
  if (currentHighscore >= s) return;
  SettingsStore& store = engine().settings();
  const std::string nickname = store.getString(keys::PlayerNameWithHashtag);
  const std::string levelId = serverLevelId(levelName(), levelVersion);
  if (WebRequest* web = wr.get()) {
    if (isScoreCurrentHighscoreForAllLevels(s)) startRoutine(web->PostPostHighscore(nickname, s, levelId, ghostStringToApi, false));
    startRoutine(web->PostSaveScoreForLevel(nickname, s, levelId, ghostStringToApi, raceInputsToApi));
  }
  // Stored after the posts are started, because isScoreCurrentHighscoreForAllLevels() reads the
  // stored values and has to see the old one. It is stored even without a web request component.
  store.setInt(highscoreKey(levelName()), s);
}

void IngameManager::addScoreToMoney(int32_t add) {
  SettingsStore& store = engine().settings();
  // Added in 64 bits and then clamped, so a rich player's money stops at the limit and does not
  // wrap: 2147483000 + 1000 is stored as 2147483647. A negative score lowers the money.
  const int64_t sum = static_cast<int64_t>(store.getInt(keys::Money)) + add;
  store.setInt(keys::Money, static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)));
}

// ---------------------------------------------------------------- pause, game over, finish

void IngameManager::showPauseMenu() {
  setActive(pauseMenu, true);
  if (isMultiplayer) showGhostLabel(false);
  setActive(canvasButtons, false);
  engine().time().setTimeScale(0);
  noteInput(escapePressed_ ? RaceInputs::Event::EscapeKey : RaceInputs::Event::Pause);
}

void IngameManager::resume() {
  setActive(pauseMenu, false);
  if (isMultiplayer) showGhostLabel(true);
  setActive(canvasButtons, true);
  engine().time().setTimeScale(1);
  noteInput(escapePressed_ ? RaceInputs::Event::EscapeKey : RaceInputs::Event::Resume);
}

void IngameManager::gameOver() {
  setActive(ingameOverlay, false);
  setActive(pauseMenu, false);
  setActive(level, false);
  setActive(canvasButtons, false);
  setActive(CompletionScreen, false);
  // The race may have been paused, and game over must not stay at a time scale of 0.
  engine().time().setTimeScale(1);
  setActive(gameOverScreen, true);
  setActive(WompelCar, false);
  // Tested before the flag is set below, so repeated calls send the event once.
  if (!isGameOver) trackEvent("game over at " + levelName());
  isGameOver = true;
}

void IngameManager::tuckJumpButtonUnderClips() {
  // The button belongs under the intro and outro clips: it fades out as a
  // clip covers the screen (the race's canvas is drawn after every clip).
  GameObject* button = childOf(canvasButtons, 0);
  Graphic* image = button ? button->getComponent<Graphic>() : nullptr;
  if (!image) return;
  float cover = 0;
  for (const Ref<VideoPlayer>* r : {&introVP, &outroVP}) {
    const VideoPlayer* vp = r->get();
    if (vp && vp->isActiveAndEnabled() && vp->gameObject().activeInHierarchy())
      cover = std::max(cover, std::clamp(vp->targetCameraAlpha, 0.0f, 1.0f));
  }
  // The more a clip covers, the fainter the button: a clip at alpha 0.25 leaves it at 0.75, and a
  // full one hides it. With both clips showing, the stronger one counts.
  image->color.a = 1 - cover;
}

// Runs on every frame after game over. The flag gameOverListenersAlreadyAdded limits the popup,
// its listeners and the quiet loop to one time; the car, ghost and arrow are switched off again
// each frame.
void IngameManager::gameOverStep() {
  // The race music stops; once the clip's sting is over, a quiet loop plays
  // under the popup instead of silence.
  if (!gameOverListenersAlreadyAdded)
    if (AudioManager* a = audio()) a->StopAllMusic();
  setActive(WompelCar, false);
  setActive(wompelGhost, false);
  setActive(arrow, false);
  // A scene without a game-over video gets its popup at once.
  VideoPlayer* vp = gameOverVP.get();
  if ((!vp || vp->frame() >= vp->frameCount() - 3) && !gameOverListenersAlreadyAdded) {
    if (GameObject* popup = gameOverPopup.get()) {
      // Here child 3 restarts and child 4 goes to the map. On the completion panel the same two
      // places have the opposite roles.
      if (Button* b = buttonOf(popup->child(3))) b->onClick.addListener([this] { restart(); });
      if (Button* b = buttonOf(popup->child(4))) b->onClick.addListener([this] { loadMap(); });
      popup->setActive(true);
    }
    // Set even when the scene has no popup, so the music is not stopped and started again on each
    // frame.
    gameOverListenersAlreadyAdded = true;
    if (AudioManager* a = audio()) a->PlaySound(kQuietLoop);
  }
}

void IngameManager::completeLevel() {
  // Stops the jump hints at once, while the outro is still being set up.
  playerHasFinished = true;
  startRoutine(startOutro());
  trackEvent("finished " + levelName());
}

Routine IngameManager::startOutro() {
  // The finish line calls once per entry; an outro that starts after the
  // completion screen is up would hide that screen and leave no way out.
  if (completionscreenShown || completionScreenComing_) co_return;
  setActive(level, false);
  setActive(WompelCar, false);
  setActive(wompelGhost, false);
  setActive(Intro, false);
  setActive(ingameOverlay, false);
  setActive(pauseMenu, false);
  setActive(canvasButtons, true);
  setActive(gameOverScreen, false);
  setActive(gameOverPopup, false);
  setActive(CompletionScreen, false);
  setActive(Outro, true);
  if (AudioManager* a = audio()) a->StopAllMusic();
  // Fixes the points at the finish; the completion screen calculates with this value.
  finalScore = scoreWithTime;
  if (isMultiplayer) setActive(arrow, false);
  // The fade starts at 0, and updateOutroAlpha lets update() raise it from there.
  if (VideoPlayer* vp = outroVP.get()) vp->targetCameraAlpha = 0;
  updateOutroAlpha = true;
  co_await waitUntil([this] {
    VideoPlayer* vp = outroVP.get();
    return !vp || vp->frame() >= vp->frameCount() - 3;
  });
  // Asked again after the wait: several calls can pass the first test while no screen is up yet,
  // and only the first to get here may build it. The flag goes up before the work starts, so the
  // others find it set.
  if (!completionscreenShown && !completionScreenComing_) {
    completionScreenComing_ = true;
    showCompletionScreen();
    // Shown on a frame of its own: this one did the bookkeeping and made the
    // screen's texts, the next only draws it.
    co_await nextFrame();
    setActive(CompletionScreen, true);
    // Set only when the screen is really visible; the autopilot reads it as the end of the race.
    completionscreenShown = true;
  }
}

// Fills the completion screen while it is still hidden. The order matters: the raw score comes
// first, then the challenge's adjustment, and only then highscore and money, which use the
// adjusted score.
void IngameManager::showCompletionScreen() {
  SettingsStore& store = engine().settings();
  // The clip stays behind the panel as a faint backdrop, equally faint whether
  // it played out (its fade-in long done) or was skipped a few frames in, so
  // no clip's big titles compete with the panel.
  updateOutroAlpha = false;
  if (VideoPlayer* vp = outroVP.get()) vp->targetCameraAlpha = kCompletionBackdropAlpha;
  // The outro's fanfare has played out: a quiet loop keeps the screen company.
  if (AudioManager* a = audio()) a->PlaySound(kQuietLoop);
  GameObject* panel = childOf(CompletionScreen, 1);
  if (!CompletionlistenersAdded) {
    // Child 3 of the panel leads to the map and child 4 restarts the race.
    if (Button* b = buttonOf(panel ? panel->child(3) : nullptr)) b->onClick.addListener([this] { loadMap(); });
    if (Button* b = buttonOf(panel ? panel->child(4) : nullptr)) b->onClick.addListener([this] { restart(); });
    CompletionlistenersAdded = true;
  }
  setActive(level, false);
  setActive(canvasButtons, false);

  // The race's course is complete: what the server needs to run it again.
  finishRecordingInputs();
  // Bookkeeping, first half: progress, raw score, highscore comparison.
  updateHighestLevelCompleted();
  const int32_t raw = calculateScore();
  const std::string key = highscoreKey(levelName());
  std::string text;
  if (raw > store.getInt(key)) {
    // Has to happen before updateLevelHighscoreIfNecessary(), which sends ghostStringToApi with
    // the score.
    refactorGhost();
    text = "Du bist am Ziel angekommen und hast\neinen neuen Highscore erreicht!\n\n";
  } else {
    text = "Du bist am Ziel angekommen. Prost!\n";
  }

  if (panel) {
    if (!isMultiplayer) {
      if (GameObject* back = panel->child(3)) {
        Transform& tr = uiTransform(*back);
        // A shift from the present place, so running it twice would move the button twice.
        // startOutro() lets this method run once per race.
        tr.setLocalPosition(tr.localPosition() - Vec3{0, 20, 0});
      }
      if (GameObject* again = panel->child(4)) again->setActive(false);
    } else {
      arrangeChallengePanel(*panel);
    }
  }

  // Second half: challenge adjustment, highscore, money, texts.
  int32_t final = raw;
  if (isMultiplayer) {
    final = challengeResult(raw, text);
    // The bonus can lift a run over the highscore that the raw score did not
    // beat; the posts then still carry this run's track.
    if (final > store.getInt(key) && ghostStringToApi.empty()) refactorGhost();
    showChallengeOpponent();
  }
  // Must be asked before the next call stores the new highscore, after which the comparison would
  // be false.
  const bool record = final > store.getInt(key);
  updateLevelHighscoreIfNecessary(final, store.getInt(key));
  // The flag pays out a race's score once, even if this method were to run again.
  if (!moneyRecentlyUpdated) {
    addScoreToMoney(final);
    moneyRecentlyUpdated = true;
  }
  // The race's outcome in one line: what a look at the log (or the browser tests) needs.
  engine().log().info("completion: " + std::to_string(final) + " points" + (record ? ", a new level highscore" : ""));
  if (Text* t = completionText.get()) {
    t->text = text;
    GameObject* figure = t->gameObject().child(1);
    if (Text* s = textOf(figure ? figure->child(1) : nullptr)) s->text = std::to_string(final);
  }
  if (CompletionScreen) {
    // Finds the line by its tag anywhere in the screen, so it may move within the layout. The last
    // argument is 0 for a single race, -1 when the outro was switched and 1 otherwise.
    for (Text* t : CompletionScreen->getComponentsInChildren<Text>(true))
      if (t->gameObject().tag() == kScoreExplanationTag)
        t->text = scoreExplanation(lifes, finalScore, time, raw, final,
                                   !isMultiplayer ? 0 : (outroAlreadySwitched ? -1 : 1));
  }
  auto* ui = engine().system<UiSystem>();
  auto* rs = engine().system<RenderSystem>();
  if (ui && rs && CompletionScreen) ui->prepare(*CompletionScreen, *rs);
}

// ---------------------------------------------------------------- leaving the race

void IngameManager::restart() {
  SettingsStore& store = engine().settings();
  // A restart from the pause menu comes with the time scale at 0, and the new race must not start
  // halted.
  engine().time().setTimeScale(1);
  // A rematch needs an opponent read in this race; before that, "CurrentGhost"
  // may still hold the opponent of another level, so the restart asks anew.
  store.setInt(keys::IsRevenge, isMultiplayer && ghostIsCreated ? 1 : 0);
  // Loads the same scene again with IsMultiplayerActive untouched, so a challenge stays a
  // challenge. loadMap() is where that setting is cleared.
  engine().scenes().loadScene(engine().scenes().activeScene().name());
}

void IngameManager::loadMap() {
  engine().time().setTimeScale(1);
  playIngameMusic(0);
  setActive(WompelCar, false);
  // Without this the next race started from the map would still be set up as a challenge.
  engine().settings().setInt(keys::IsMultiplayerActive, 0);
  engine().scenes().loadScene("MapScene");
}

// Any value but 0 plays the race music, 0 the map's. Other music is stopped first so that two
// pieces do not overlap.
void IngameManager::playIngameMusic(int32_t v) {
  AudioManager* a = audio();
  if (!a) return;
  a->StopAllMusic();
  a->PlaySound(v != 0 ? "ingame" : "LoopLandkarte");
}

void IngameManager::buttonClick() {
  if (AudioManager* a = audio()) a->PlaySound("click");
}

}  // namespace wompel

#pragma once
// The race manager of a level scene, on the object tagged "IngameManager".
// It owns lives, crash and respawn, race time, score and the bookkeeping at the
// finish, runs the race's screens and videos, records the player's ghost track
// and starts the score posts. Pickups, checkpoints, the finish line, the car and
// the obstacles find it by its tag; the car and the obstacles know it only as
// RaceEvents.
//
// Frame shape: awake() is the creation step, start() the race start, update()
// the per-frame step, fixedUpdate() the physics step (ghost recording and replay).
#include "race/JumpHint.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "net/protocol/RaceInputs.h"
#include "net/protocol/Records.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"
#include "vehicle/RaceEvents.h"

namespace wompel {

class AudioManager;
class Text;
class UiMethods;
class VideoPlayer;
class WebRequest;
class WompelCarMovement;

class IngameManager : public RaceEvents {
public:
  // Height above a marker's foot at which the development key F4 puts the car.
  static constexpr float kLiftAboveFoot = 0.6f;

  // ---- data model, in declaration order (times in seconds) ----
  int32_t levelVersion = 1;            // appended to the level name for the server; F4 sets -1
  Ref<VideoPlayer> introVP;            // the video player inside Intro (creation step)
  Ref<WebRequest> wr;                  // score server client, added at race start
  std::string ghostStringToApi;        // this run's ghost text, built only for a new highscore
  float crashingDelay = 2.0f;          // crash to respawn (scene)
  Ref<GameObject> startPoint;          // where the car starts (scene)
  Vec3 lastCheckpoint{};               // respawn position
  int32_t lifes = 3;
  int32_t score = 0;
  float time = 0;                      // race time; 0 when the intro ends
  Ref<Text> lifesTextObject;           // tag "LifesTextObject"
  bool isCrashed = false;              // a crash countdown is running
  int32_t finalScore = 0;              // scoreWithTime frozen when the outro starts
  Ref<Text> scoreTextObject;           // tag "ScoreTextObject"
  Ref<Text> timeTextObject;            // tag "TimeTextObject"
  Ref<GameObject> Intro;               // intro screen with its video (scene)
  Ref<GameObject> ingameOverlay;       // tag "Overlay": lives, score, time, pause button
  Ref<GameObject> pauseMenu;           // (scene)
  Ref<GameObject> canvasButtons;       // on-screen driving controls (scene)
  Ref<GameObject> gameOverScreen;      // (scene)
  Ref<VideoPlayer> gameOverVP;         // (scene); its clip is also the losing outro
  Ref<GameObject> gameOverPopup;       // child 3 restart, child 4 back to map (scene)
  Ref<GameObject> Outro;               // (scene)
  Ref<GameObject> CompletionScreen;    // child 1 is the panel (scene)
  Ref<GameObject> level;               // the object named "Level": the track
  Ref<GameObject> WompelCar;           // the player's car, tag "Player" (scene)
  Ref<Text> completionText;            // tag "completionText"
  bool isGameOver = false;
  float crashTimer = 0;
  Ref<AudioManager> am;                // tag "AudioManager"
  std::string ghostFromAPI;            // the server's ghost reply; empty = not yet
  int32_t scoreWithTime = 0;           // the score as last shown
  std::vector<Vec3> ghostPositionList; // the player's samples
  std::vector<Quat> ghostRotationList;
  Ref<GameObject> wompelGhost;         // scene: the template; race start: its inactive copy
  std::vector<Vec3> newGhostPositions; // the opponent's samples
  std::vector<Quat> newGhostRotations;
  bool ghostIsCreated = false;
  int32_t step = 0;                    // replay position in the opponent's track
  bool isMultiplayer = false;
  bool playerHasFinished = false;
  bool outroAlreadySwitched = false;   // the opponent finished first
  std::string singleplayerOutro;       // the outro's own clip, kept for the fallback
  Ref<GameObject> arrow;               // points at an off-screen ghost
  float badInternetTimer = -8;
  bool recentlyToasted = false;
  int32_t tapCount = 0;
  float doubleTapTimer = 0;
  int32_t saltoCounter = 0;            // raised by the car; not otherwise used
  Ref<VideoPlayer> outroVP;            // the video player inside Outro
  bool updateOutroAlpha = false;       // the outro is fading in
  Ref<Text> myName;                    // tag "myMultiplayerName"
  Ref<Text> enemyName;                 // tag "enemyMultiplayerName"
  Ghost ghosty;                        // the opponent record (run time only, not a scene field)
  bool enemyNameShown = false;
  bool CompletionlistenersAdded = false;
  bool gameOverListenersAlreadyAdded = false;
  bool moneyRecentlyUpdated = false;
  bool completionscreenShown = false;
  bool cameraEnabled = false;

  WOMPEL_COMPONENT(IngameManager)
  static void fields(FieldList<IngameManager>& f);
  // Button-bindable operations: "resume", "restart", "loadMap", "showPauseMenu", ...
  static void registerMethods(UiMethods& methods);

  // ---- lives, crash, checkpoints, score ----
  void modifyLifes(int32_t amount);
  void updateLifes();
  // Breaks up the car and starts the countdown to the respawn; a second call restarts it.
  void crash() override;
  void salto(GameObject& car) override;
  void landed(Vec2 ground) override;
  bool paused() const override { return pauseMenu && pauseMenu->activeInHierarchy(); }
  void setLatesCheckpoint(Vec3 newCheckpoint) { lastCheckpoint = newCheckpoint; }
  float getLastCheckpointX() const override { return lastCheckpoint.x; }
  // Respawn at the last checkpoint, or game over with no lives left.
  void resetToLastCheckpoint();
  void addScore(int32_t amount) { score += amount; }
  void updateTime();
  void updateScore();
  // "mm:ss:mmm"; minutes are not capped.
  static std::string FormatTime(float t);
  int32_t calculateScore() const;
  // lifes * (points - 2 * whole seconds over 60).
  static int32_t calculateScore(int32_t lifes, int32_t points, float time);
  // The completion screen's line that shows how the race's points became the
  // final score: the time over a minute, the lives, a challenge's bonus.
  // `challenge`: 0 single-player, 1 a won challenge, -1 a lost one.
  static std::string scoreExplanation(int32_t lifes, int32_t points, float time, int32_t raw, int32_t final,
                                      int challenge);
  void updateHighestLevelCompleted();
  void updateLevelHighscoreIfNecessary(int32_t score, int32_t currentHighscore);
  bool isScoreCurrentHighscoreForAllLevels(int32_t score) const;
  void addScoreToMoney(int32_t addScore);

  // ---- race flow and screens ----
  Routine startIntro();
  void resetScreens();
  void showPauseMenu();
  void resume();
  void gameOver();
  // From the finish line: registers the finish and starts the outro.
  void completeLevel();
  Routine startOutro();
  void showCompletionScreen();
  void restart();
  void loadMap();
  void buttonClick();
  void playIngameMusic(int32_t v);
  bool isDoubleTap();
  void sendToast(const std::string& message);

  // ---- the race's inputs (IngameManagerInputs.cpp) ----
  // Recorded from the race start to the completion screen, so the score
  // server can run the race again (docs/verification.md).
  RaceInputs raceInputs;
  bool recordingInputs = false;
  // A challenge's opponent (a Ghost record) given instead of asking the
  // server: how a re-run meets the same opponent, whose length decides the
  // race's outcome. Set before the race start.
  std::string presetOpponent;
  std::string raceInputsToApi;  // the record's text, made with the bookkeeping
  // The input happened in the frame now running (from the car, the pause
  // control, the video skip); nothing while no race is recorded.
  void noteInput(RaceInputs::Event e) override;

  // ---- challenge race (IngameManagerChallenge.cpp) ----
  static bool isTimerAroundSeconds(float badInternetTimer, int32_t v);
  // Race start, when "isMultiplayerActive" is 1: arrow, ghost car, videos, ghost request.
  void setupChallenge();
  // Per-frame: the name widgets and names of the challenge intro.
  void updateChallengeNames();
  // Per-frame: the opponent search toasts while the intro waits.
  void updateSearchMessages();
  // Per-frame, after the development keys: read the server's ghost (fallback on error).
  void readChallengeGhost();
  // Per-frame while the track is active: the arrow to an off-screen ghost.
  void updateArrow();
  // The name label over the ghost car: hidden over the intro and the pause menu.
  void showGhostLabel(bool on);
  // The ghost could not be read: the race goes on as a single-player race.
  void fallBackToSingleplayer();
  // The final score of a challenge from the raw score, and the completion text.
  int32_t challengeResult(int32_t raw, std::string& text) const;

  // ---- ghost text and ghost car (IngameManagerGhost.cpp) ----
  // Builds this run's ghost text into ghostStringToApi.
  void refactorGhost();
  // Reads an opponent record into the opponent's lists; throws std::runtime_error
  // on a text it cannot read (the challenge race falls back to single-player).
  void createGhostLists(const std::string& ghostFromAPI);
  // Dresses the ghost car; throws std::runtime_error for an index without a variant.
  void updateGhost(int32_t currentWheels, int32_t currentSpoiler, int32_t currentExhaust, int32_t currentSkin);

  // ---- helpers others may use ----
  // The running race's level name (scene name without "level").
  std::string levelName() const;
  WompelCarMovement* car() const;
  // The offline dialog was built (challenge race without a connection).
  GameObject* offlineDialog() const { return offlineDialog_.get(); }

protected:
  void awake() override;
  void start() override;
  void update() override;
  void fixedUpdate() override;

private:
  // The completion screen is made and comes on at the next frame (completionscreenShown then).
  bool completionScreenComing_ = false;
  uint64_t inputsStartFrame_ = 0;   // the frame the race started in
  int64_t opponentLagSteps_ = 0;    // race steps before the opponent's replay began
  bool escapePressed_ = false;      // the pause below comes from the Escape key
  void startRecordingInputs();
  void recordFrame();
  void finishRecordingInputs();
  void developmentKeys();
  void crashCountdown();
  void gameOverStep();
  void skipVideo();
  void tuckJumpButtonUnderClips();
  void buildOfflineDialog();
  void setCameraSizeForScreen();
  void trackEvent(const std::string& name);
  void storeEquipmentAndRestart(int32_t wheels, int32_t exhaust, int32_t spoiler);
  AudioManager* audio();
  VideoPlayer* firstRunningVideo() const;

  // The completion panel of a challenge: no rematch after a win; after a
  // loss the game-over heading at the top and the restart button kept.
  void arrangeChallengePanel(GameObject& panel);
  // The completion screen's line naming the opponent and the result.
  void showChallengeOpponent();

  Ref<GameObject> offlineDialog_;
  bool ghostReplyTaken_ = false;  // ghostFromAPI holds the server's reply
  Ref<GameObject> pauseButton_;
  JumpHint jumpHint_;
  bool teachesJump_ = false;  // the brewery: the first obstacle brings the jump hint
};

}  // namespace wompel

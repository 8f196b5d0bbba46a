#pragma once
// The controller of the menu scene: the splash and how it ends, the first-start
// decision, the nickname (entry checks, blocklist, registration and change with
// the score server), the panels and how one is shown, the music, sound and
// notification switches, the highscore board's rows, the share panel, the legal
// pages, the way to the level map, and hidden tools for testing.
//
// Desktop habits on top: Escape goes back one panel (on the main panel it asks
// whether to quit), the arrow keys and the mouse wheel page the highscore board;
// Tab, Enter and space work the buttons of the panel in front through each
// panel's FocusGroup. Game controllers arrive as those keys (SdlInput).
#include <cstdint>
#include <string>
#include <vector>

#include "net/protocol/Records.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"
#include "platform/Routine.h"

namespace wompel {

class AudioManager;
class Button;
class Image;
class InputField;
class PlayerAndSettings;
class Slider;
class Text;
class UiMethods;
class VideoPlayer;
class WebRequest;

class MainMenuManager : public Behaviour {
public:
  static constexpr const char* kTag = "MainMenuManager";
  static constexpr const char* kTooShort = "Der Name ist zu kurz. Hast du einen anderen?";
  static constexpr const char* kRefused = "Äh, lieber nicht. Hast du einen anderen Namen?";
  static constexpr const char* kTooLong = "Der Name ist zu lang. Hast du einen kürzeren?";
  static constexpr const char* kNotRegistered = "Das hat nicht geklappt. Versuch es noch einmal.";
  static constexpr const char* kNoInternetBoard = "Du hast kein Internet.\n Gehe online um Highscores zu sehen.";

  // --- identity (scene)
  bool DEBUGOnOff = true;
  bool hasAlreadyPlayedDEBUG = true;
  Ref<GameObject> MainMenu, LoginMenu, SettingsMenu, HelpMenu, HighscoreMenu, ShareMenu;
  Ref<GameObject> offlineScreen;
  Ref<WebRequest> wr;
  Ref<GameObject> loginCloseButton;
  Ref<GameObject> errorWarningIncorrectLoginName, errorWarningIncorrectChangedName;
  Ref<InputField> loginNameField;
  Ref<InputField> changedparent;
  Ref<Text> changedPlaceholder;
  std::string textFile;  // the blocklist resource's text, read at start
  std::vector<std::string> newBlacklist;
  Ref<GameObject> loginScreenMaxPosition;
  float loginScreenMaxHeight = 0, loginScreenMinHeight = 0, settingsScreenMaxHeight = 0, settingsScreenMinHeight = 0;
  bool isChangingName = false;
  std::string newUserName;
  Ref<Button> StartButton;

  // --- menu (scene)
  Ref<GameObject> SplashVideo;
  Ref<PlayerAndSettings> pas;
  Ref<AudioManager> audioManager;
  std::string startScreenImageWide, startScreenImage169;  // sprite names
  std::vector<Ref<GameObject>> Menus;
  Ref<VideoPlayer> vp;
  bool showVideo = true;
  bool splashToLoginToggled = false;
  int32_t tapCount = 0;
  float doubleTapTimer = 0;
  std::vector<Ref<Slider>> sliders;
  Color highlightColor{1, 148 / 255.0f, 44 / 255.0f, 1};
  Color normalColor{185 / 255.0f, 208 / 255.0f, 173 / 255.0f, 1};
  std::string shareText1 = "Kannst du meinen Highscore von ";
  std::string shareText2 =
      " Punkten knacken? Lade dir die Valdoreck Wompel-Car App herunter und beweise, wie gut du mit einem Bierkasten "
      "fahren kannst! ";
  std::string shareText;
  // The addresses are settings of the build; the app replaces them from its
  // configuration (MenuLinks) when the scene starts.
  std::string playstoreLink = "https://wompelcar.example.org/download";
  std::string imprintUrl = "https://wompelcar.example.org/impressum";
  std::string privacyUrl = "https://wompelcar.example.org/datenschutz";
  int32_t hiddenResetClicks = 0;
  float hiddenResetTimer = 0;

  // --- the question whether to leave the game (Escape on the main panel) (scene)
  Ref<GameObject> quitPanel;

  WOMPEL_COMPONENT(MainMenuManager)
  static void fields(FieldList<MainMenuManager>& f);
  static void registerMethods(UiMethods& methods);

  // Identity
  void showMainMenuWithInputCheck();
  void changeName();
  void closeOfflineScreen();
  void showLoginScreen();
  bool checkIfBlacklistedOrInvalid(const std::string& input);
  Routine createUserAndUpdateHighscore(std::string name);
  Routine changeUserName();

  // Panels
  void showOnly(GameObject* showOnlyMe);
  void showMainMenu();
  void showSettingsMenu();
  void showHelpMenu();
  void showHighscoreMenu();
  void showShareMenu();
  void loadMap();
  void buttonClick();
  void track(const std::string& identifier);
  void showDisclaimer();
  void showDatenschutz();

  // Switches
  void sliderTapped(int index);
  void updateMusicSettings();
  void updateSoundSettings();
  void updatePushNotificationSettings();

  // Board
  void updateHighscoreUI(const std::vector<Ref<Text>>& ranks, const HighscoreRangeHelper& highScores, int offset);

  // Sharing
  std::string buildShareText();
  void shareViaFacebook();
  void shareViaDiscord();
  void shareViaWhatsApp();
  void shareViaMessage();
  void shareViaMail();

  // Hidden tools
  void hiddenReset();
  void resetStats();
  void restart();
  void add50Money();
  void unlockAllLevels();
  void resetHighscoreOfName(const std::string& fullNicknameWithHashtag);

  // No effect (bound in older layouts).
  void debugTest() {}
  void deActivateLoginSaveButton() {}
  void moveLoginWindowUp(bool /*upOrDown*/) {}

  // Leaving the game
  void askToQuit();
  void closeQuitPanel();
  void quitGame();

  // The panel in front: the active switchable panel, else the main panel (nullptr during the splash).
  GameObject* frontPanel() const;

protected:
  void awake() override;
  void start() override;
  void update() override;

private:
  void layoutForScreen();
  void loadBlacklist();
  void firstStartDecision();
  void updateStartButton();
  void keyboardLift(float dt);
  bool doubleTapped(float dt);
  void share(const std::string& targetApp);
  bool online();
  bool hasNickname();
  bool storeConfirmedNickname(const WebRequest& web, const std::string& requested);
  void nameNotTaken(const WebRequest& web);
  void setWarnings(const std::string& message);
  void desktopKeys();
  AudioManager* audio();
  std::string storedNickname();

  bool blacklistLoaded_ = false;
  bool nameRequestInFlight_ = false;  // a registration or change of this panel awaits its answer
};

}  // namespace wompel

// The login panel: the entry checks and the blocklist, registration and name
// change against the real score server on 127.0.0.1, and servers that answer
// badly or not at all.
#include "menu/MenuTestSupport.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "net/NetFixture.h"
#include "net/protocol/TextRules.h"

namespace wompel::test {
namespace {

constexpr const char* kTooShort = MainMenuManager::kTooShort;
constexpr const char* kRefused = MainMenuManager::kRefused;
constexpr const char* kTooLong = MainMenuManager::kTooLong;

TEST(NicknameRules, BlocklistIsNormalisedAsOneEntryALine) {
  EXPECT_EQ(names::parseBlacklist("  Bad Word\r\nADMIN\n\nÄrger \n"),
            (std::vector<std::string>{"badword", "admin", "", "ärger"}));
  EXPECT_EQ(names::parseBlacklist(""), (std::vector<std::string>{""}));
}

TEST(NicknameRules, ShippedBlocklistHoldsReservedNamesAndNormalisedEntries) {
  std::ifstream in(std::string(std::getenv("WOMPEL_ASSET_DIR")) + "/text/blacklist.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::vector<std::string> list = names::parseBlacklist(text);
  EXPECT_GE(list.size(), 300u);
  for (const char* reserved : {"admin", "moderator", "wompel-bot", "administrator", "support"}) {
    EXPECT_NE(std::find(list.begin(), list.end(), reserved), list.end()) << reserved;
  }
  // Each line already is in the form the menu compares: no spaces, lower case, no duplicates.
  std::set<std::string> seen;
  for (const std::string& e : list) {
    EXPECT_EQ(e, names::toLower(e));
    EXPECT_EQ(e.find(' '), std::string::npos) << e;
    EXPECT_TRUE(seen.insert(e).second) << "twice: " << e;
  }
}

// The whole input check on the real scene, with the line "Bad Word" added to the shipped blocklist.
TEST(LoginPanel, InputCheckTable) {
  struct Case {
    std::string typed;
    const char* message;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {"ab", kTooShort},
      {"abc", nullptr},
      {"  a", kRefused},          // normalised to one character
      {"BADWORD", kRefused},      // the entry "badword"
      {"bad word", kRefused},     // the server would receive "badword"
      {"badwords", nullptr},      // whole names only
      {"Admin", kRefused},        // reserved
      {"Ad min", kRefused},       // ... also without its space
      {"Ad\u200Bmin", kRefused},  // ... and with a zero-width space inside
      {"Wompel-Bot", kRefused},   // the challenge bots' name
      {"Wompel -Bot", kRefused},  // sent as "Wompel-Bot"
      {"w o m p e l - B O T", kRefused},
      {"Wompel -　Bot", kRefused},  // other spaces the board would show as spacing
      {"Wompel-Bo", nullptr},
      {"MODERATOR", kRefused},
      {"Schnapsdrossel", nullptr},
      {"Jörg🍺", kRefused},        // emoji: the font has no pictures for them
      {"Jörg☺", kRefused},    // a pictograph of the first plane as well
      {"Anna🇩🇪", kRefused},  // a flag
      {"Anna❤️", kRefused},
      {"Anna ©", nullptr},         // Latin-1 signs are text
      {std::string(10000, 'x'), kTooLong},
      {"üüüüüüüüüüüüüüüüü", kTooLong},  // 17 typed, 34 sent: more than the server takes
      {"üüüüüüüüüüüüüüüü", nullptr},    // 16 typed, 32 sent
      {"Ä b c d e f g h i j", nullptr},  // spaces cost nothing on the wire
      {"ab\x01" "cd", kRefused},  // control character
      {"ab\u200F" "cd", kRefused},  // right-to-left mark
      {"Ann#a", kRefused},        // "#" separates the server's suffix
      {"a\u200B\u200Bb", nullptr},  // zero-width spaces are dropped; "ab" remains
      {"\xff\xfe" "abc", kRefused},  // not UTF-8
  };
  MenuWorld w({.online = false});
  MainMenuManager& m = w.menu();
  m.newBlacklist.push_back(names::parseBlacklist("Bad Word").front());
  for (const Case& c : cases) {
    m.offlineScreen->setActive(false);
    m.errorWarningIncorrectLoginName->setActive(false);
    m.errorWarningIncorrectChangedName->setActive(false);
    w.type(c.typed);
    m.showMainMenuWithInputCheck();
    const std::string label = c.typed.substr(0, 20);
    if (c.message) {
      EXPECT_TRUE(m.errorWarningIncorrectLoginName->activeSelf()) << label;
      EXPECT_EQ(m.errorWarningIncorrectLoginName->getComponentInChildren<Text>(true)->text, c.message) << label;
      EXPECT_EQ(m.errorWarningIncorrectChangedName->getComponentInChildren<Text>(true)->text, c.message) << label;
      EXPECT_FALSE(m.offlineScreen->activeSelf()) << label;
    } else {
      // Accepted: registration starts, and finds no connection.
      EXPECT_FALSE(m.errorWarningIncorrectLoginName->activeSelf()) << label;
      EXPECT_TRUE(m.offlineScreen->activeSelf()) << label;
    }
  }
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "Anna#1234");  // never touched
}

struct Registration : ::testing::Test {
  MenuWorld w{{.player = Player::Fresh, .realServer = true}};
  void SetUp() override { ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30)); }
};

TEST_F(Registration, StoresTheServersFullNicknameAndOpensTheMainPanel) {
  MainMenuManager& m = w.menu();
  EXPECT_EQ(w.front(), "LoginMenu");
  w.type("Anna");
  w.click("Canvas/MainMenuParent/LoginMenu/Panel/ConfirmButton");
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  const std::string full = w.stored(keys::PlayerNameWithHashtag);
  EXPECT_TRUE(full.starts_with("Anna#")) << full;
  EXPECT_EQ(full, w.web().lastUser);
  EXPECT_EQ(w.stored(keys::HasAlreadyPlayed), "True");
  w.frames(1);
  EXPECT_TRUE(m.StartButton->interactable);
  EXPECT_EQ(m.changedPlaceholder->text, full);
}

TEST_F(Registration, NameWithUmlautsIsStoredAsTheServerSpellsIt) {
  w.type("Jörg Maß");
  w.menu().showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  EXPECT_TRUE(w.stored(keys::PlayerNameWithHashtag).starts_with("JoergMass#")) << w.stored(keys::PlayerNameWithHashtag);
}

// Seventeen "ü" fit the field but are 34 characters on the wire: refused on
// the panel, before the real server would refuse them; sixteen go through.
TEST_F(Registration, UmlautsCountAsTheServerReceivesThem) {
  MainMenuManager& m = w.menu();
  std::string name;
  for (int i = 0; i < 17; ++i) name += "ü";
  w.type(name);
  m.showMainMenuWithInputCheck();
  EXPECT_EQ(m.errorWarningIncorrectLoginName->getComponentInChildren<Text>(true)->text, kTooLong);
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_NE(w.stored(keys::HasAlreadyPlayed), "True");
  name.resize(name.size() - std::string("ü").size());
  w.type(name);
  m.showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  std::string sent;
  for (int i = 0; i < 16; ++i) sent += "ue";
  EXPECT_TRUE(w.stored(keys::PlayerNameWithHashtag).starts_with(sent + "#")) << w.stored(keys::PlayerNameWithHashtag);
}

TEST_F(Registration, EnterConfirmsTheNameFieldWhichHasTheFocusFromTheStart) {
  InputField& field = *w.menu().loginNameField;
  ASSERT_TRUE(field.isFocused());
  // A desktop has no keyboard on the screen: the panel stays where it is, its title in view.
  EXPECT_FALSE(w.device->onScreenKeyboardVisible());
  const float rest = w.menu().loginScreenMinHeight;
  auto height = [&] { return w.menu().LoginMenu->getComponent<RectTransform>()->anchoredPosition().y; };
  w.engine->system<UiSystem>()->typeText("Berta");
  w.press(Key::Space);  // typed as text on a desktop; no button is pressed
  w.frames(10);
  EXPECT_LE(height(), rest);
  EXPECT_EQ(w.front(), "LoginMenu");
  w.press(Key::Return);
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  EXPECT_TRUE(w.stored(keys::PlayerNameWithHashtag).starts_with("Berta#"));
  // By keyboard the main panel opens with its Start button framed, once it can be pressed.
  w.frames(2);
  const Selectable* framed = w.engine->system<UiSystem>()->keyboardFocus().focused();
  ASSERT_NE(framed, nullptr);
  EXPECT_EQ(framed->gameObject().name(), "StartButton");
}

TEST_F(Registration, ThePanelRisesOverAScreenKeyboardAndComesBackDown) {
  w.device->setHasOnScreenKeyboard(true);  // a phone
  w.frames(1);
  EXPECT_TRUE(w.device->onScreenKeyboardVisible());
  const float rest = w.menu().loginScreenMinHeight;
  auto height = [&] { return w.menu().LoginMenu->getComponent<RectTransform>()->anchoredPosition().y; };
  w.frames(10);
  EXPECT_GT(height(), rest);
  w.engine->system<UiSystem>()->endEdit();
  w.frames(60);
  EXPECT_LE(height(), rest);
}

TEST_F(Registration, ChangeOfNameKeepsTheSuffixRuleAndReturnsToTheSettings) {
  MainMenuManager& m = w.menu();
  w.type("Anna");
  m.showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  const std::string first = w.stored(keys::PlayerNameWithHashtag);
  m.showSettingsMenu();
  w.click("Canvas/MainMenuParent/SettingsMenu/Panel/NameRow/ChangeNameButton");
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_TRUE(w.shown(m.loginCloseButton));
  EXPECT_TRUE(m.isChangingName);
  w.type("Carla");
  m.showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return w.front() == "SettingsMenu"; }));
  const std::string changed = w.stored(keys::PlayerNameWithHashtag);
  EXPECT_TRUE(changed.starts_with("Carla#")) << changed;
  EXPECT_NE(changed, first);
  EXPECT_EQ(m.changedPlaceholder->text, changed);
  EXPECT_FALSE(w.web().userUpdated);
}

TEST(LoginPanel, ChangeWithoutConnectionShowsTheOfflineScreenAndKeepsTheFlag) {
  MenuWorld w({.online = false});
  MainMenuManager& m = w.menu();
  m.changeName();
  w.type("Carla");
  m.showMainMenuWithInputCheck();
  EXPECT_TRUE(w.shown(m.offlineScreen));
  EXPECT_TRUE(m.isChangingName);
  w.click("Canvas/OfflineScreen/Panel/RetryButton");
  EXPECT_FALSE(w.shown(m.offlineScreen));
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "Anna#1234");
}

// A server whose answer the test picks: a status and a body, after a delay.
struct PickyServer {
  std::mutex lock;
  int status = 200;
  std::string body;
  double delaySeconds = 0;
  std::atomic<int> creates{0}, changes{0};
  nettest::OddServer server{[this](const httplib::Request& req, httplib::Response& res) {
    (req.path.find("/change") != std::string::npos ? changes : creates)++;
    std::lock_guard l(lock);
    // The slow server's own pace, not a wait of the test.
    if (delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delaySeconds));
    res.status = status;
    res.set_content(body, "text/plain");
  }};
  void answer(int s, std::string b) {
    std::lock_guard l(lock);
    status = s;
    body = std::move(b);
  }
};

// Registration answered with anything but a full nickname for the name:
// the player stays on the name panel, told why, is not marked as registered,
// and a later confirm that is answered properly goes on.
TEST(LoginPanel, RegistrationThatIsNotAnsweredWithTheNameKeepsThePlayerOnTheNamePanel) {
  struct Case {
    int status;
    std::string body;
    const char* message;
  };
  const std::vector<Case> cases = {
      {200, "hallo", MainMenuManager::kNotRegistered},
      {200, "{\"error\":\"nope\"}", MainMenuManager::kNotRegistered},
      {200, "Berta#17", MainMenuManager::kNotRegistered},  // another name
      {200, "   ", MainMenuManager::kNotRegistered},
      {200, "\xff\xfe#", MainMenuManager::kNotRegistered},
      {400, "{\"success\":false,\"error\":\"invalid name\"}", kRefused},
      {400, "Anna#5", kRefused},  // a refusal, whatever its body says
      {503, "{\"success\":false,\"error\":\"no free nickname suffix found, try again\"}", MainMenuManager::kNotRegistered},
  };
  PickyServer picky;
  MenuWorld w({.player = Player::Fresh, .serverUrl = picky.server.baseUrl()});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  MainMenuManager& m = w.menu();
  Text& warning = *m.errorWarningIncorrectLoginName->getComponentInChildren<Text>(true);
  // Confirms and waits for the answer; a transfer that fails on the way (a
  // loaded machine) is answered by confirming again, as a player would.
  auto confirm = [&] {
    for (int attempt = 0; attempt < 3; ++attempt) {
      m.errorWarningIncorrectLoginName->setActive(false);
      w.type("Anna");
      w.click("Canvas/MainMenuParent/LoginMenu/Panel/ConfirmButton");
      if (!w.until([&] { return w.front() == "MainMenu" || m.errorWarningIncorrectLoginName->activeSelf(); })) return;
      if (!w.web().nameRequestFailed) return;
    }
  };
  for (const Case& c : cases) {
    picky.answer(c.status, c.body);
    confirm();
    EXPECT_EQ(w.front(), "LoginMenu") << c.status << " " << c.body;
    EXPECT_TRUE(m.errorWarningIncorrectLoginName->activeSelf()) << c.body;
    EXPECT_EQ(warning.text, c.message) << c.status << " " << c.body;
    EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "") << c.body;
    EXPECT_NE(w.stored(keys::HasAlreadyPlayed), "True") << c.body;
  }
  picky.answer(200, "Anna#12");
  confirm();
  EXPECT_EQ(w.front(), "MainMenu");
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "Anna#12");
  EXPECT_EQ(w.stored(keys::HasAlreadyPlayed), "True");
  w.frames(1);
  EXPECT_TRUE(m.StartButton->interactable);
}

TEST(LoginPanel, RegistrationThatMeetsNoServerSaysSoAndMayBeConfirmedAgain) {
  int port = 0;
  { nettest::RawListener closed; port = closed.port(); }  // nothing listens there any more
  MenuWorld w({.player = Player::Fresh, .serverUrl = "http://127.0.0.1:" + std::to_string(port) + "/api/v2/"});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  MainMenuManager& m = w.menu();
  w.type("Anna");
  m.showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return m.errorWarningIncorrectLoginName->activeSelf(); }));
  EXPECT_EQ(m.errorWarningIncorrectLoginName->getComponentInChildren<Text>(true)->text, MainMenuManager::kNotRegistered);
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_NE(w.stored(keys::HasAlreadyPlayed), "True");
  // The confirm after a failure is taken: a second request goes out.
  const int failures = w.log->count("Error While Sending");
  m.showMainMenuWithInputCheck();
  EXPECT_TRUE(w.until([&] { return w.log->count("Error While Sending") > failures; }));
}

// Marked as played by an older version that stored no name: the name panel
// again, progress kept; "Ändern" without a name registers (there is no old
// name to rename).
TEST(LoginPanel, PlayedMarkWithoutANicknameAsksForTheNameAgain) {
  PickyServer picky;
  picky.answer(200, "Anna#12");
  MenuWorld w({.player = Player::Fresh, .serverUrl = picky.server.baseUrl(), .before = [](Engine&, MemorySettingsStore& s) {
                 s.setString(keys::HasAlreadyPlayed, keys::TextTrue);
                 s.setInt(keys::HighestLevelCompleted, 3);
               }});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_FALSE(w.shown(w.menu().loginCloseButton));
  EXPECT_EQ(w.settings.getInt(keys::HighestLevelCompleted), 3);

  w.menu().changeName();
  w.type("Anna");
  w.menu().showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  EXPECT_EQ(picky.creates, 1);
  EXPECT_EQ(picky.changes, 0);
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "Anna#12");
}

// A double click on the confirm button while the server takes 0.6 s to answer.
TEST(LoginPanel, SecondConfirmWhileTheRequestIsOnItsWayIsIgnored) {
  PickyServer picky;
  picky.delaySeconds = 0.6;
  picky.answer(200, "Doppel#4711");
  MenuWorld w({.player = Player::Fresh, .serverUrl = picky.server.baseUrl()});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  const std::string confirm = "Canvas/MainMenuParent/LoginMenu/Panel/ConfirmButton";
  w.type("Doppel");
  w.click(confirm);
  w.click(confirm);
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  // A second request would have been sent at the second click; give it time to arrive.
  EXPECT_FALSE(w.until([&] { return picky.creates > 1; }, 1.5));
  EXPECT_EQ(picky.creates, 1);
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "Doppel#4711");

  // The change: the second click neither registers anew nor renames twice.
  picky.answer(200, "{\"nickname\":\"Carla#4711\"}");
  MainMenuManager& m = w.menu();
  m.showSettingsMenu();
  m.changeName();
  w.type("Carla");
  w.click(confirm);
  w.click(confirm);
  ASSERT_TRUE(w.until([&] { return w.front() == "SettingsMenu"; }));
  EXPECT_FALSE(w.until([&] { return picky.creates > 1 || picky.changes > 1; }, 1.5));
  EXPECT_EQ(picky.creates, 1);
  EXPECT_EQ(picky.changes, 1);
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "Carla#4711");
  EXPECT_FALSE(m.isChangingName);
}

// A refused change keeps the old name and the change mode: the retry is a change again.
TEST(LoginPanel, RefusedChangeKeepsTheOldNameAndTheRetryIsAChange) {
  PickyServer picky;
  picky.answer(403, "{\"success\":false,\"error\":\"player secret does not match\"}");
  MenuWorld w({.serverUrl = picky.server.baseUrl()});
  MainMenuManager& m = w.menu();
  m.changeName();
  w.type("Carla");
  m.showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return m.errorWarningIncorrectLoginName->activeSelf(); }));
  EXPECT_EQ(m.errorWarningIncorrectLoginName->getComponentInChildren<Text>(true)->text, MainMenuManager::kNotRegistered);
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_TRUE(m.isChangingName);
  EXPECT_TRUE(w.shown(m.loginCloseButton));
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "Anna#1234");
  picky.answer(200, "{\"nickname\":\"Carla#1234\"}");
  m.showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return w.front() == "SettingsMenu"; }));
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "Carla#1234");
  EXPECT_EQ(picky.creates, 0);
  EXPECT_EQ(picky.changes, 2);
}

// A server that never answers: the panel waits as it is until the HTTP
// client gives up (30 s by default, 1 s here); then the player is told and
// may confirm again.
TEST(LoginPanel, ServerThatHangsLeavesThePanelAsItIsUntilTheClientGivesUp) {
  nettest::RawListener silent;  // accepts and never answers
  MenuWorld w({.player = Player::Fresh, .serverUrl = "http://127.0.0.1:" + std::to_string(silent.port()) + "/api/v2/"});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  w.http->settings().maxTimeoutSeconds = 1;
  MainMenuManager& m = w.menu();
  w.type("Anna");
  m.showMainMenuWithInputCheck();
  w.frames(60);
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "");
  EXPECT_NE(w.stored(keys::HasAlreadyPlayed), "True");
  ASSERT_TRUE(w.until([&] { return m.errorWarningIncorrectLoginName->activeSelf(); }));
  EXPECT_EQ(m.errorWarningIncorrectLoginName->getComponentInChildren<Text>(true)->text, MainMenuManager::kNotRegistered);
  m.showMainMenuWithInputCheck();
  EXPECT_TRUE(w.until([&] { return silent.accepted() == 2; }));
  EXPECT_EQ(w.front(), "LoginMenu");
}

}  // namespace
}  // namespace wompel::test

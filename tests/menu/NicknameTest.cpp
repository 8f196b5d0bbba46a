// The login panel: the entry checks and the blocklist, registration and name
// change against the real score server on 127.0.0.1, and servers that answer
// badly or not at all.
#include "menu/MenuTestSupport.h"

#include <set>

#include "menu/NicknameRules.h"
#include "net/NetFixture.h"

namespace wompel::test {
namespace {

constexpr const char* kTooShort = MainMenuManager::kTooShort;
constexpr const char* kRefused = MainMenuManager::kRefused;
constexpr const char* kTooLong = MainMenuManager::kTooLong;

TEST(NicknameRules, BlocklistIsNormalisedAsOneEntryALine) {
  EXPECT_EQ(nickname::parseBlacklist("  Bad Word\r\nADMIN\n\nÄrger \n"),
            (std::vector<std::string>{"badword", "admin", "", "ärger"}));
  EXPECT_EQ(nickname::parseBlacklist(""), (std::vector<std::string>{""}));
}

TEST(NicknameRules, ShippedBlocklistHoldsReservedNamesAndNormalisedEntries) {
  std::ifstream in(std::string(std::getenv("WOMPEL_ASSET_DIR")) + "/text/blacklist.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::vector<std::string> list = nickname::parseBlacklist(text);
  EXPECT_GE(list.size(), 300u);
  for (const char* reserved : {"admin", "moderator", "wompel-bot", "administrator", "support"}) {
    EXPECT_NE(std::find(list.begin(), list.end(), reserved), list.end()) << reserved;
  }
  // Each line already is in the form the menu compares: no spaces, lower case, no duplicates.
  std::set<std::string> seen;
  for (const std::string& e : list) {
    EXPECT_EQ(e, nickname::toLower(e));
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
      {"bad word", nullptr},      // the space stays in the copy
      {"badwords", nullptr},      // whole names only
      {"Admin", kRefused},        // reserved
      {"Ad\u200Bmin", kRefused},  // reserved, with a zero-width space inside
      {"Wompel-Bot", kRefused},   // the challenge bots' name
      {"MODERATOR", kRefused},
      {"Schnapsdrossel", nullptr},
      {"Jörg🍺", nullptr},        // emoji are characters like others
      {std::string(10000, 'x'), kTooLong},
      {"ab\x01" "cd", kRefused},  // control character
      {"ab\u200F" "cd", kRefused},  // right-to-left mark
      {"Ann#a", kRefused},        // "#" separates the server's suffix
      {"a\u200B\u200Bb", nullptr},  // zero-width spaces are dropped; "ab" remains
      {"\xff\xfe" "abc", kRefused},  // not UTF-8
  };
  MenuWorld w({.online = false});
  MainMenuManager& m = w.menu();
  m.newBlacklist.push_back(nickname::parseBlacklist("Bad Word").front());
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

TEST_F(Registration, EnterConfirmsTheFocusedNameField) {
  InputField& field = *w.menu().loginNameField;
  w.click("Canvas/MainMenuParent/LoginMenu/Panel/NameField");
  ASSERT_TRUE(field.isFocused());
  EXPECT_TRUE(w.device->onScreenKeyboardVisible());
  field.appendText("Berta");
  // The panel glides up while the keyboard is up.
  const float rest = w.menu().loginScreenMinHeight;
  w.frames(10);
  EXPECT_GT(w.menu().LoginMenu->getComponent<RectTransform>()->anchoredPosition().y, rest);
  w.press(Key::Return);
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  EXPECT_TRUE(w.stored(keys::PlayerNameWithHashtag).starts_with("Berta#"));
  w.frames(60);  // and back down once the field lost the focus
  EXPECT_LE(w.menu().LoginMenu->getComponent<RectTransform>()->anchoredPosition().y, rest);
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

// Replies the real server never gives: nothing is stored, the menu goes on.
TEST(LoginPanel, RepliesThatAreNoFullNicknameStoreNothing) {
  for (const std::string& body : {std::string("hallo"), std::string("{\"error\":\"nope\"}"), std::string("Berta#17"),
                                 std::string("   "), std::string("\xff\xfe#")}) {
    nettest::OddServer odd([body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
    MenuWorld w({.player = Player::Fresh, .serverUrl = odd.baseUrl()});
    ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
    // A transfer that fails on the way (a loaded machine) is answered by
    // confirming again, as a player would.
    for (int attempt = 0; attempt < 3 && w.front() != "MainMenu"; ++attempt) {
      const int failures = w.log->count("Error While Sending");
      w.type("Anna");
      w.menu().showMainMenuWithInputCheck();
      w.until([&] { return w.front() == "MainMenu" || w.log->count("Error While Sending") > failures; });
    }
    ASSERT_EQ(w.front(), "MainMenu") << body;
    EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "") << body;
    EXPECT_EQ(w.stored(keys::HasAlreadyPlayed), "True") << body;
    w.frames(2);
    EXPECT_FALSE(w.menu().StartButton->interactable) << body;
  }
}

TEST(LoginPanel, ServerThatHangsLeavesThePanelAsItIs) {
  nettest::RawListener silent;  // accepts and never answers
  MenuWorld w({.player = Player::Fresh, .serverUrl = "http://127.0.0.1:" + std::to_string(silent.port()) + "/api/v2/"});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  w.type("Anna");
  w.menu().showMainMenuWithInputCheck();
  w.frames(60);
  EXPECT_EQ(w.front(), "LoginMenu");
  EXPECT_EQ(w.stored(keys::PlayerNameWithHashtag), "");
  EXPECT_NE(w.stored(keys::HasAlreadyPlayed), "True");
}

}  // namespace
}  // namespace wompel::test

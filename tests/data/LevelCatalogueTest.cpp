// The level catalogue and the fixed settings sequences of the game.
#include <gtest/gtest.h>

#include "data/GameSettings.h"
#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "platform/MemorySettingsStore.h"

namespace wompel {
namespace {

// The umlaut takes two bytes in UTF-8, and the tests compare it byte by byte, so this file has to
// stay UTF-8.
const std::string kSaarbruecken = "Saarbrücken";

// A position in this table is the level's index, which is also what the progress settings store.
// The loop runs to kLevelCount, so a new level needs its name added here at the same position as
// in the catalogue.
TEST(LevelCatalogue, EveryLevelRoundTripsThroughItsSceneAndKeys) {
  const char* expectedNames[] = {"Brauerei", "Velmarn",    "Trier",    "Saarbrücken", "Karlsruhe",
                                 "Heidelberg", "Mannheim", "Mainz", "Frankfurt"};
  const auto keys = allHighscoreKeys();
  for (int i = 0; i < kLevelCount; ++i) {
    const std::string name = expectedNames[i];
    SCOPED_TRACE(name);
    EXPECT_EQ(levelIndex(name), i);
    EXPECT_EQ(levelName(i), name);
    EXPECT_EQ(highscoreKey(name), "ValdoreckWompelCarHighscore" + name);
    EXPECT_EQ(keys[static_cast<size_t>(i)], highscoreKey(name));
    // The two directions differ in case: the name built for loading starts with "Level", while the
    // name read back below has "level" stripped.
    EXPECT_EQ(levelSceneName(name), "Level" + name);
    // The running scene reports its name with a lower-case "level".
    EXPECT_EQ(raceLevelName("level" + name), name);
  }
  // One step outside either end of the range gives an empty name.
  EXPECT_EQ(levelName(-1), "");
  EXPECT_EQ(levelName(kLevelCount), "");
}

// Near misses must all give -1. The first literal is split because the hex escape would otherwise
// swallow the following "c" as another digit. The last passes its length, 6, to keep the trailing
// zero byte; without it the string would be plain "Trier" and match.
TEST(LevelCatalogue, OnlyExactNamesAreLevels) {
  for (const std::string& text : {std::string("saarbr\xC3\xBC" "cken"), std::string("Saarbruecken"),
                                 std::string("Saarbrucken"), std::string("brauerei"), std::string("TRIER"),
                                 std::string(" Trier"), std::string("Trier "), std::string("LevelTrier"),
                                 std::string(""), std::string("Trier\0", 6)}) {
    EXPECT_EQ(levelIndex(text), -1) << text;
  }
  EXPECT_EQ(levelIndex(kSaarbruecken), 3);
}

// Each lower-case "level" goes, wherever it stands, but the result is not searched again: cutting
// the middle out of "lelevelvel" joins "le" and "vel" into a new "level", which stays.
TEST(LevelCatalogue, RaceLevelNameRemovesLowerCaseLevelOnly) {
  struct Case {
    std::string scene, name;
  } cases[] = {
      {"levelFrankfurt", "Frankfurt"},
      {"level" + kSaarbruecken, kSaarbruecken},
      {"LevelTrier", "LevelTrier"},  // case-sensitive: the upper-case form stays
      {"levelMainzlevel", "Mainz"},
      {"levellevelMainz", "Mainz"},
      {"lelevelvel", "level"},  // one pass over the original text
      {"MenuScene", "MenuScene"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(raceLevelName(c.scene), c.name) << c.scene;
}

// The brewery's name may stand anywhere in the scene name, but it must be complete.
TEST(LevelCatalogue, BreweryTestIgnoresCase) {
  EXPECT_TRUE(isBreweryScene("levelBrauerei"));
  EXPECT_TRUE(isBreweryScene("LEVELBRAUEREI"));
  EXPECT_TRUE(isBreweryScene("AlteBrauereiHof"));
  EXPECT_FALSE(isBreweryScene("levelTrier"));
  EXPECT_FALSE(isBreweryScene("Brauer"));
}

TEST(LevelCatalogue, ServerLevelIdAppendsTheVersionInDecimal) {
  EXPECT_EQ(serverLevelId(raceLevelName("levelFrankfurt"), 1), "Frankfurt1");
  EXPECT_EQ(serverLevelId("Trier", -1), "Trier-1");
  EXPECT_EQ(serverLevelId(kSaarbruecken, 12), kSaarbruecken + "12");
}

// Both keys are written only when the level's index beats the stored one: 2 stored and Mainz at 7
// gives 7 in both. A missing key reads 0, which the brewery's index 0 does not beat, so its first
// finish counts only after -1 was stored. An unknown level has index -1, which is above -5, yet
// must not raise it.
TEST(LevelCatalogue, HighestLevelCompletedOnlyRises) {
  struct Case {
    const char* what;
    std::optional<int32_t> stored;  // nullopt: fresh install
    std::string level;
    int32_t highest, animation;     // afterwards
    bool raised;
  } cases[] = {
      {"first brewery run", -1, "Brauerei", 0, 0, true},
      {"brewery again", 0, "Brauerei", 0, -1, false},
      {"fresh install reads 0", std::nullopt, "Brauerei", 0, 0, false},
      {"next level", 0, "Velmarn", 1, 1, true},
      {"out of order", 2, "Mainz", 7, 7, true},
      {"lower level", 5, "Trier", 5, -1, false},
      {"all done", 8, "Frankfurt", 8, -1, false},
      {"unknown level", -1, "Atlantis", -1, -1, false},
      {"unknown level, odd store", -5, "Atlantis", -5, -1, false},
      {"case matters", -1, "brauerei", -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySettingsStore store;
    if (c.stored) store.setInt(keys::HighestLevelCompleted, *c.stored);
    // -1 stands for "nothing pending" and shows whether the animation key was written.
    if (c.stored) store.setInt(keys::HighestLevelCompletedAnimation, -1);
    EXPECT_EQ(updateHighestLevelCompleted(store, c.level), c.raised);
    EXPECT_EQ(store.getInt(keys::HighestLevelCompleted), c.highest);
    // On a fresh install no marker was stored, so an unwritten key reads 0 instead of -1.
    EXPECT_EQ(store.getInt(keys::HighestLevelCompletedAnimation), c.stored ? c.animation : 0);
  }
}

// Comparing the whole store as text catches a leftover key as well as a missing one.
TEST(GameSettings, ResetLeavesExactlyFourKeys) {
  MemorySettingsStore store;
  store.setInt(keys::Money, 9000);
  store.setInt(highscoreKey(kSaarbruecken), 1234);
  store.setInt(keys::HighestLevelCompleted, 8);
  store.setString(keys::HasAlreadyPlayed, keys::TextTrue);
  store.setString(keys::PlayerNameWithHashtag, "Kalle#0815");
  store.setString(keys::AlreadyBought, "Racing Reifen");
  resetAllSettings(store);
  EXPECT_EQ(store.toJson(),
            R"({"ints":{"ValdoreckWompelCarHighestLevelCompleted":-1,)"
            R"("ValdoreckWompelCarHighestLevelCompletedAnimation":-1},)"
            R"("texts":{"ValdoreckWompelCarHasRecentlyPlayed":"False","hasAlreadyPlayedValdoreckWompelCar":"False"}})");
  EXPECT_FALSE(hasAlreadyPlayed(store));
}

TEST(GameSettings, AppStartSwitchesMusicAndSoundsBackOn) {
  MemorySettingsStore store;
  store.setInt(keys::Music, 0);
  store.setInt(keys::Sounds, 0);
  store.setString(keys::HasRecentlyPlayed, keys::TextTrue);
  store.setInt(keys::Money, -250);  // below zero stays as it is
  applyAppStartWrites(store);
  // The text is not in order of writing: money was set last but comes first among the numbers.
  EXPECT_EQ(store.toJson(),
            R"({"ints":{"ValdoreckWompelCarCurrentMoney":-250,"ValdoreckWompelCarMusic":1,)"
            R"("ValdoreckWompelCarSounds":1},"texts":{"ValdoreckWompelCarHasRecentlyPlayed":"False"}})");
  EXPECT_TRUE(shouldPlayOpeningVideo(store));
}

// The two flags are not opposites. Already played needs exactly "True", while the opening video
// accepts "False" in any case, so "true", "False " and an empty text switch on neither.
TEST(GameSettings, TextFlagsFollowTheirOwnComparisons) {
  struct Case {
    std::string text;
    bool alreadyPlayed, openingVideo;
  } cases[] = {
      {"True", true, false},   {"False", false, true}, {"true", false, false},
      {"FALSE", false, true},  {"False ", false, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store;
    store.setString(keys::HasAlreadyPlayed, c.text);
    store.setString(keys::HasRecentlyPlayed, c.text);
    EXPECT_EQ(hasAlreadyPlayed(store), c.alreadyPlayed) << '"' << c.text << '"';
    EXPECT_EQ(shouldPlayOpeningVideo(store), c.openingVideo) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace wompel

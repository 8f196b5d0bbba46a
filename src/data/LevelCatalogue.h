#pragma once
// The nine levels and everything derived from a level's name. Names are UTF-8
// and matched exactly ("Saarbrücken" with its ü).
#include <array>
#include <string>
#include <string_view>

#include "platform/SettingsStore.h"

namespace wompel {

inline constexpr int kLevelCount = 9;
// In the order of play; index 0, the brewery, is always open.
inline constexpr std::array<std::string_view, kLevelCount> kLevelNames = {
    "Brauerei", "Velmarn", "Trier", "Saarbr\xC3\xBC" "cken", "Karlsruhe",
    "Heidelberg", "Mannheim", "Mainz", "Frankfurt"};

// Index 0..8 of an exact, case-sensitive level name; -1 for any other text.
int levelIndex(std::string_view name);
// The name at an index; empty outside 0..8.
std::string levelName(int index);
// "ValdoreckWompelCarHighscore" + name.
std::string highscoreKey(std::string_view name);
// The nine highscore keys in index order.
std::array<std::string, kLevelCount> allHighscoreKeys();
// The scene the map loads for a level: "Level" + name.
std::string levelSceneName(std::string_view name);
// The running race's level name: the scene name with every occurrence of the
// lower-case "level" removed (case-sensitive, one left-to-right pass).
std::string raceLevelName(std::string_view sceneName);
// The brewery level raises the car's jump force: the lower-cased scene name
// contains "brauerei".
bool isBreweryScene(std::string_view sceneName);
// The level identifier the score server knows: name + level version in decimal.
std::string serverLevelId(std::string_view name, int levelVersion);

// Progress after a finished race: raises the highest completed level, and the
// pending unlock animation with it, to the level's index when that is higher.
// A name outside the catalogue changes nothing. True when the keys were raised.
bool updateHighestLevelCompleted(SettingsStore& store, std::string_view name);

}  // namespace wompel

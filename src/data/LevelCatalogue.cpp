/*
 * Converts between level names, indices, scene names and settings keys, with the position in
 * kLevelNames as the index, and records progress after a race. Reordering that list would change
 * what the stored indices mean.
 */
#include "data/LevelCatalogue.h"

#include <algorithm>
#include <cctype>

#include "data/SettingsKeys.h"

namespace wompel {

int levelIndex(std::string_view name) {
  auto it = std::find(kLevelNames.begin(), kLevelNames.end(), name);
  return it == kLevelNames.end() ? -1 : static_cast<int>(it - kLevelNames.begin());
}

std::string levelName(int index) {
  if (index < 0 || index >= kLevelCount) return {};
  return std::string(kLevelNames[static_cast<size_t>(index)]);
}

std::string highscoreKey(std::string_view name) { return std::string(keys::HighscorePrefix).append(name); }

std::array<std::string, kLevelCount> allHighscoreKeys() {
  std::array<std::string, kLevelCount> result;
  std::transform(kLevelNames.begin(), kLevelNames.end(), result.begin(), highscoreKey);
  return result;
}

std::string levelSceneName(std::string_view name) { return std::string("Level").append(name); }

std::string raceLevelName(std::string_view sceneName) {
  constexpr std::string_view kWord = "level";
  std::string result;
  result.reserve(sceneName.size());
  size_t from = 0;
  // The search resumes behind each match in the original text, so a word formed by the removal
  // stays: "lelevelvel" becomes "level".
  for (size_t at = sceneName.find(kWord); at != std::string_view::npos; at = sceneName.find(kWord, from)) {
    result.append(sceneName.substr(from, at - from));
    from = at + kWord.size();
  }
  result.append(sceneName.substr(from));
  return result;
}

bool isBreweryScene(std::string_view sceneName) {
  // ASCII lower-casing: level names are ASCII apart from umlauts, which never match here.
  std::string lower(sceneName);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("brauerei") != std::string::npos;
}

std::string serverLevelId(std::string_view name, int levelVersion) {
  // For example, "Trier" with version 2 gives "Trier2".
  return std::string(name).append(std::to_string(levelVersion));
}

bool updateHighestLevelCompleted(SettingsStore& store, std::string_view name) {
  const int index = levelIndex(name);
  if (index < 0) return false;
  // An equal index is no progress either. With -1 stored, finishing index 0 counts; with 0 stored,
  // it does not.
  if (store.getInt(keys::HighestLevelCompleted) >= index) return false;
  store.setInt(keys::HighestLevelCompleted, index);
  // Both keys jump straight to the new index: with 2 stored, finishing "Karlsruhe" writes 4 to
  // each.
  store.setInt(keys::HighestLevelCompletedAnimation, index);
  return true;
}

}  // namespace wompel

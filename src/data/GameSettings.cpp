/*
 * Answers questions about the stored settings and writes the fixed values for app start and reset.
 * The readers change nothing; an integer flag is set only when it is exactly 1.
 */
#include "data/GameSettings.h"

#include <algorithm>
#include <cctype>

namespace wompel {

bool hasAlreadyPlayed(const SettingsStore& store) {
  return store.getString(keys::HasAlreadyPlayed) == keys::TextTrue;
}

bool shouldPlayOpeningVideo(const SettingsStore& store) {
  std::string value = store.getString(keys::HasRecentlyPlayed);
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Any other text, an empty one included, means no video.
  return value == "false";
}

bool isMultiplayerActive(const SettingsStore& store) { return store.getInt(keys::IsMultiplayerActive) == 1; }

bool isRevenge(const SettingsStore& store) { return store.getInt(keys::IsRevenge) == 1; }

int32_t money(const SettingsStore& store) { return store.getInt(keys::Money); }

void applyAppStartWrites(SettingsStore& store) {
  store.setString(keys::HasRecentlyPlayed, keys::TextFalse);
  store.setInt(keys::Music, 1);
  store.setInt(keys::Sounds, 1);
}

void resetAllSettings(SettingsStore& store) {
  // Must come first, or it would delete the values written below.
  store.deleteAll();
  store.setString(keys::HasAlreadyPlayed, keys::TextFalse);
  store.setString(keys::HasRecentlyPlayed, keys::TextFalse);
  // -1 means none; 0 would mark the brewery as finished.
  store.setInt(keys::HighestLevelCompleted, -1);
  store.setInt(keys::HighestLevelCompletedAnimation, -1);
}

}  // namespace wompel

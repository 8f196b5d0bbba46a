#pragma once
// Readers and the fixed write sequences of the stored settings.
#include <string>

#include "data/SettingsKeys.h"
#include "platform/SettingsStore.h"

namespace wompel {

// "True" / "False".
inline const char* boolText(bool value) { return value ? keys::TextTrue : keys::TextFalse; }

// The server has answered a registration: the stored text is exactly "True".
bool hasAlreadyPlayed(const SettingsStore& store);
// The menu plays its opening video only while the stored text, lower-cased, is "false".
bool shouldPlayOpeningVideo(const SettingsStore& store);
// 1 stands for a challenge race.
bool isMultiplayerActive(const SettingsStore& store);
bool isRevenge(const SettingsStore& store);
int32_t money(const SettingsStore& store);

// Run at every start of the app: the opening video is due again and music and
// sounds are switched on, whatever they were.
void applyAppStartWrites(SettingsStore& store);

// The hidden reset: everything is deleted, then the player is new again. The
// caller must then restart the app from its first scene, so that no scene keeps
// running on values read before the reset.
void resetAllSettings(SettingsStore& store);

}  // namespace wompel

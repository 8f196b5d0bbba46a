#pragma once
// The race's clips show the cars as they are: the player's car as it is
// fitted, and in a challenge the opponent as its ghost looks. A clip names
// the sprites of a car's parts by parameters, "{myWheel}" and "{enemySpoiler}";
// these fill them from equipment indices.
#include <cstdint>
#include <string>

#include "net/protocol/GhostText.h"

namespace wompel {

class SettingsStore;
class VideoPlayer;

inline constexpr const char* kPlayerCarInClips = "my";
inline constexpr const char* kOpponentCarInClips = "enemy";

// Sets PREFIX + "Wheel", "Spoiler", "Exhaust", "Paint" to the sprites of the
// equipment (indices outside the catalogue show the bare part; no spoiler or
// exhaust: an empty name, which the clip leaves out).
void showCarInClip(VideoPlayer& clip, const std::string& prefix, GhostEquipment equipment);

// The player's stored equipment.
GhostEquipment fittedEquipment(SettingsStore& store);

}  // namespace wompel

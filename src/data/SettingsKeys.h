#pragma once
// Every stored-settings key of the game. The values are the on-disk names and
// must never change: existing players' progress is stored under them.
#include <array>

namespace wompel::keys {

// Integers.
inline constexpr char Money[] = "ValdoreckWompelCarCurrentMoney";
inline constexpr char CurrentWheels[] = "ValdoreckWompelCarCurrentWheels";
inline constexpr char CurrentSpoiler[] = "ValdoreckWompelCarCurrentSpoiler";
inline constexpr char CurrentExhaust[] = "ValdoreckWompelCarCurrentExhaust";
inline constexpr char CurrentSkin[] = "ValdoreckWompelCarCurrentSkin";
// Index of the highest finished level; -1 none.
inline constexpr char HighestLevelCompleted[] = "ValdoreckWompelCarHighestLevelCompleted";
// Index of the level whose unlock the map still has to animate; -1 none.
inline constexpr char HighestLevelCompletedAnimation[] = "ValdoreckWompelCarHighestLevelCompletedAnimation";
// Followed directly by the level name; see highscoreKey() in LevelCatalogue.h.
inline constexpr char HighscorePrefix[] = "ValdoreckWompelCarHighscore";
inline constexpr char Music[] = "ValdoreckWompelCarMusic";
inline constexpr char Sounds[] = "ValdoreckWompelCarSounds";
inline constexpr char LastLevelSelected[] = "LastLevelSelected";
inline constexpr char IsMultiplayerActive[] = "isMultiplayerActive";
inline constexpr char IsRevenge[] = "isRevenge";

// Texts.
inline constexpr char CurrentGhost[] = "CurrentGhost";
inline constexpr char AlreadyBought[] = "ValdoreckWompelCarAlreadyBought";
inline constexpr char HasAlreadyPlayed[] = "hasAlreadyPlayedValdoreckWompelCar";
inline constexpr char HasRecentlyPlayed[] = "ValdoreckWompelCarHasRecentlyPlayed";
inline constexpr char PlayerNameWithHashtag[] = "playerNameWithHashtagValdoreckWompelCar";
inline constexpr char Transform[] = "transform";

// The four equipment keys, in the order wheels, spoiler, exhaust, paint.
inline constexpr std::array<const char*, 4> EquipmentKeys = {CurrentWheels, CurrentSpoiler,
                                                              CurrentExhaust, CurrentSkin};

// Yes/no values in text keys are written the way a boolean prints.
inline constexpr char TextTrue[] = "True";
inline constexpr char TextFalse[] = "False";

}  // namespace wompel::keys

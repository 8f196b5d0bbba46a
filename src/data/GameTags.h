#pragma once
// The tags the game's code compares with, interned once at start-up so a
// trigger handler compares integers (scene files set the same names).
#include "platform/Tags.h"

namespace wompel::gametags {

inline const TagId kPlayer = tags::intern("Player");
inline const TagId kWheel = tags::intern("wheel");
inline const TagId kCarPart = tags::intern("WompelCarComponent");
inline const TagId kGround = tags::intern("Ground");
inline const TagId kIngameManager = tags::intern("IngameManager");
inline const TagId kMainCamera = tags::intern("MainCamera");

}  // namespace wompel::gametags

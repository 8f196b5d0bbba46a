/*
 * Turns equipment indices into sprite names and passes them to a video clip as parameters, with
 * the indices brought into range first.
 */
#include "race/CarLookInClips.h"

#include "data/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/present/VideoPlayer.h"

namespace wompel {

void showCarInClip(VideoPlayer& clip, const std::string& prefix, GhostEquipment equipment) {
  const GhostEquipment e = withinCatalogue(equipment);
  clip.setParameter(prefix + "Wheel", "car_wheel_" + std::to_string(e.wheels));
  // Index 0 means no spoiler: 2 gives "car_spoiler_2", 0 an empty name. Wheels and paint name a
  // sprite even at 0.
  clip.setParameter(prefix + "Spoiler", e.spoiler > 0 ? "car_spoiler_" + std::to_string(e.spoiler) : "");
  clip.setParameter(prefix + "Exhaust", e.exhaust > 0 ? "car_exhaust_" + std::to_string(e.exhaust) : "");
  clip.setParameter(prefix + "Paint", "car_topbox_paint" + std::to_string(e.skin));
}

GhostEquipment fittedEquipment(SettingsStore& store) {
  return {store.getInt(keys::CurrentWheels), store.getInt(keys::CurrentSpoiler), store.getInt(keys::CurrentExhaust),
          store.getInt(keys::CurrentSkin)};
}

}  // namespace wompel

/*
 * Hands one registry to the nine subsystem registration functions in turn, so a behaviour added to
 * one of their lists needs no change here. A new subsystem needs both its include and its call
 * added.
 */
#include "app/RegisterBehaviours.h"

#include "audio/AudioBehaviours.h"
#include "loading/LoadingBehaviours.h"
#include "map/MapBehaviours.h"
#include "menu/MenuBehaviours.h"
#include "net/NetBehaviours.h"
#include "race/RaceBehaviours.h"
#include "track/TrackBehaviours.h"
#include "vehicle/VehicleBehaviours.h"
#include "workshop/WorkshopBehaviours.h"

namespace wompel {

void registerBehaviours(TypeRegistry& registry) {
  registerVehicleBehaviours(registry);
  registerAudioBehaviours(registry);
  registerRaceBehaviours(registry);
  registerTrackBehaviours(registry);
  registerNetBehaviours(registry);
  registerLoadingBehaviours(registry);
  registerMenuBehaviours(registry);
  registerMapBehaviours(registry);
  registerWorkshopBehaviours(registry);
}

}  // namespace wompel

/*
 * Chains the car's component types into the registry, which must happen before a scene naming them
 * loads.
 */
#include "vehicle/VehicleBehaviours.h"

#include "platform/TypeRegistry.h"
#include "vehicle/Destroyer.h"
#include "vehicle/WompelCarMovement.h"
#include "vehicle/WompelCarUpdater.h"

namespace wompel {

void registerVehicleBehaviours(TypeRegistry& registry) {
  registry.add<WompelCarMovement>().add<Destroyer>().add<WompelCarUpdater>();
}

}  // namespace wompel

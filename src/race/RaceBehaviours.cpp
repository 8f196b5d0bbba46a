/*
 * Adds seven race component types to the given registry through chained add calls, storing nothing
 * itself, so the registry must exist before this runs.
 */
#include "race/RaceBehaviours.h"

#include "platform/TypeRegistry.h"
#include "race/CameraFollow.h"
#include "race/Checkpoint.h"
#include "race/Collectible.h"
#include "race/EndLevel.h"
#include "race/IngameManager.h"
#include "race/ghostText.h"
#include "race/miniCameraScript.h"

namespace wompel {

void registerRaceBehaviours(TypeRegistry& registry) {
  registry.add<Collectible>().add<Checkpoint>().add<EndLevel>().add<CameraFollow>().add<miniCameraScript>();
  registry.add<IngameManager>().add<ghostText>();
}

}  // namespace wompel

#include "app/RegisterBehaviours.h"

#include "audio/AudioManager.h"
#include "menu/PlayerAndSettings.h"
#include "net/NetDemo.h"
#include "net/WebRequest.h"
#include "platform/TypeRegistry.h"
#include "race/CameraFollow.h"
#include "race/Checkpoint.h"
#include "race/Collectible.h"
#include "race/EndLevel.h"
#include "race/IngameManager.h"
#include "race/miniCameraScript.h"
#include "track/Destroyer.h"
#include "vehicle/WompelCarMovement.h"

namespace wompel {

void registerBehaviours(TypeRegistry& registry) {
  registry.add<WompelCarMovement>().add<Destroyer>().add<AudioManager>();
  registry.add<Collectible>().add<Checkpoint>().add<EndLevel>().add<CameraFollow>().add<miniCameraScript>();
  registry.add<IngameManager>();
  registry.add<WebRequest>().add<PlayerAndSettings>().add<NetDemo>();
  // registry.add<IngameManager>().add<WompelCarMovement>() ... as the behaviours land.
}

}  // namespace wompel

/*
 * Fills the type registry with the racing, track, vehicle, audio and network behaviours, then
 * hands the same registry to the menu, map and workshop functions for theirs. The calls to add are
 * chained, so one statement registers a whole group. A new behaviour of the subsystems listed here
 * needs both its header included and its own add call, or scene files cannot name it.
 */
#include "app/RegisterBehaviours.h"

#include "audio/AudioManager.h"
#include "net/NetDemo.h"
#include "net/WebRequest.h"
#include "platform/TypeRegistry.h"
#include "race/CameraFollow.h"
#include "race/Checkpoint.h"
#include "race/Collectible.h"
#include "race/EndLevel.h"
#include "race/IngameManager.h"
#include "race/ghostText.h"
#include "race/miniCameraScript.h"
#include "track/Destroyer.h"
#include "track/IsOnRamp.h"
#include "track/Obstacle.h"
#include "track/ParallaxParent.h"
#include "track/RampAccelerator.h"
#include "track/ScrollingBackground.h"
#include "track/SpriteFlipbook.h"
#include "track/TopBoxDestroy.h"
#include "track/accelerationStripe.h"
#include "track/barrelScript.h"
#include "track/destroyOnTrigger.h"
#include "track/fixRotation.h"
#include "track/gravityModifier.h"
#include "track/penguinScript.h"
#include "vehicle/WompelCarMovement.h"
#include "vehicle/WompelCarUpdater.h"

namespace wompel {

void registerBehaviours(TypeRegistry& registry) {
  registry.add<WompelCarMovement>().add<Destroyer>().add<AudioManager>();
  registry.add<Collectible>().add<Checkpoint>().add<EndLevel>().add<CameraFollow>().add<miniCameraScript>();
  registry.add<IngameManager>().add<ghostText>();
  registry.add<WompelCarUpdater>().add<Obstacle>().add<TopBoxDestroy>().add<destroyOnTrigger>().add<fixRotation>();
  registry.add<IsOnRamp>().add<RampAccelerator>().add<accelerationStripe>().add<gravityModifier>();
  registry.add<barrelScript>().add<penguinScript>().add<ScrollingBackground>().add<ParallaxParent>().add<SpriteFlipbook>();
  registry.add<WebRequest>().add<NetDemo>();
  // These three take the registry by reference and add to the entries made above, so a menu, map
  // or workshop class belongs in its own subsystem's function, not here.
  registerMenuBehaviours(registry);
  registerMapBehaviours(registry);
  registerWorkshopBehaviours(registry);
}

}  // namespace wompel

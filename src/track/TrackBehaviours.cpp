/*
 * Hands the track's behaviour types to the given registry through chained add calls, keeping no
 * state of its own.
 */
#include "track/TrackBehaviours.h"

#include "platform/TypeRegistry.h"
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

namespace wompel {

// A new track behaviour needs its header included above and an add call here; without that call
// this function leaves the type unknown to the registry.
void registerTrackBehaviours(TypeRegistry& registry) {
  registry.add<Obstacle>().add<TopBoxDestroy>().add<destroyOnTrigger>().add<fixRotation>();
  registry.add<IsOnRamp>().add<RampAccelerator>().add<accelerationStripe>().add<gravityModifier>();
  registry.add<barrelScript>().add<penguinScript>().add<ScrollingBackground>().add<ParallaxParent>().add<SpriteFlipbook>();
}

}  // namespace wompel

#include "app/RegisterBehaviours.h"

#include "platform/TypeRegistry.h"

namespace wompel {

void registerBehaviours(TypeRegistry& registry) {
  (void)registry;
  // registry.add<IngameManager>().add<WompelCarMovement>() ... as the behaviours land.
}

}  // namespace wompel

#include "app/RegisterBehaviours.h"
#include "map/LoadingScreen.h"
#include "platform/TypeRegistry.h"

namespace wompel {

void registerMapBehaviours(TypeRegistry& registry) { registry.add<LoadingScreen>(); }

}  // namespace wompel

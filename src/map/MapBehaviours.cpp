#include "app/RegisterBehaviours.h"
#include "map/LoadingScreen.h"
#include "map/loadingSceneManager.h"
#include "platform/TypeRegistry.h"

namespace wompel {

void registerMapBehaviours(TypeRegistry& registry) {
  registry.add<LoadingScreen>();
  registry.add<loadingSceneManager>();
}

}  // namespace wompel

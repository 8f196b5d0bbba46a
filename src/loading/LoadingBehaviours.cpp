/*
 * Adds the LoadingScreen component type to the registry the caller passes in.
 */
#include "loading/LoadingBehaviours.h"

#include "loading/LoadingScreen.h"
#include "platform/TypeRegistry.h"

namespace wompel {

void registerLoadingBehaviours(TypeRegistry& registry) {
  registry.add<LoadingScreen>();
}

}  // namespace wompel
